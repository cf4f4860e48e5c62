#pragma once

#include <QString>

class UserInteraction;

// The records of one import that could not be resolved, for the closing
// message. The count is 32-bit, so any number of failures is reported.
class RisImportFailures
{
public:
    // `author` as the resolution left it (the surname without its dots).
    void add(const QString &author, const QString &title);

    qint32 count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // "SURNAME, title; " for every failure, in file order.
    QString list() const { return m_list; }
    QString messageText() const;

    // The closing message, shown only when some record failed.
    void report(UserInteraction &CallingForm) const;

private:
    qint32 m_count = 0;
    QString m_list;
};
