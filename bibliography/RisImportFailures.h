#pragma once

#include <QString>

class UserInteraction;

// The records of one import that could not be resolved, for the closing
// message. The count is 32-bit, so any number of failures is reported.
//
// The message box shows the first entries only (a message box with many
// thousands of them takes long to appear and cannot be read); a closing line
// says how many more there are, and the box's details list every entry, so
// that nothing is lost.
class RisImportFailures
{
public:
    // At most this many entries, and no more text than this, in the box's own text.
    static constexpr qint32 kEntriesShown = 20;
    static constexpr qsizetype kShownTextLength = 4000;

    // `author` as the resolution left it (the surname without its dots).
    void add(const QString &author, const QString &title);

    qint32 count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // "SURNAME, title; " for every failure, in file order.
    QString list() const { return m_list; }
    // "Import of the following N articles failed: " and the entries shown.
    QString messageText() const;
    // Every entry, one a line; empty when the message text shows them all.
    QString detailedText() const;

    // The closing message, shown only when some record failed.
    void report(UserInteraction &CallingForm) const;

private:
    qint32 m_count = 0;
    qint32 m_shown = 0;         // entries in the message text
    qsizetype m_shownLength = 0; // their length at the start of m_list
    bool m_showing = true;      // no entry was left out yet
    QString m_list;
    QString m_lines;
};
