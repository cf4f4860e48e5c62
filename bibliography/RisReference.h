#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The values kept for the RIS record being read. Values are taken from
// character 6 of a line (after a five-character prefix such as "AU - ") and
// are not trimmed, so with six-character prefixes ("AU  - ") they keep one
// leading blank.
struct RisReference
{
    QString IDLine;      // the last "AN " line of the record
    QString FirstAuthor; // the first "AU " or "A1 " value
    QString Title;       // the last "TI ", "T1 " or "CT " value; "BT " only while none came
    // Blanks around these two are dropped, so both prefix forms read alike.
    QString DOI;         // the first "DO " value that is not empty
    QString DataSource;  // the last "DB " value: the source its service IDs belong to

    // A line's tag: its first three characters, compared exactly; a shorter
    // line has none (empty text).
    static QString tagOf(const QString &line);

    // The tags whose lines applyLine() takes a value from; a reader may cut
    // every other line after its tag.
    static const QList<QByteArray> &valueTags();

    // Takes in one line read inside the record. "ER " and every other tag
    // change nothing here.
    void applyLine(const QString &line);

    // Whether the record carries a service ID as RIS export writes it: its
    // ID line has "MAS" at characters 6 to 8, and the ID (serviceID(), which
    // may be empty) is the text from character 10 on.
    bool hasServiceID() const;
    QString serviceID() const;

    // The author text before its first ","; the whole text when it has none.
    QString surname() const;
};
