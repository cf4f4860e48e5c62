/*
 * Sorts tagged RIS lines into the fields of one reference and derives the service ID and surname
 * from the stored text on request.
 */
#include "bibliography/RisReference.h"

using namespace Qt::StringLiterals;

namespace {

// Character 6 onwards, counting from 1.
QString valueOf(const QString &line)
{
    // "AU - Smith, J" gives "Smith, J"; a line of five characters or fewer gives empty text.
    return line.mid(5);
}

} // namespace

QString RisReference::tagOf(const QString &line)
{
    return line.size() >= 3 ? line.left(3) : QString();
}

const QList<QByteArray> &RisReference::valueTags()
{
    static const QList<QByteArray> tags{"AN ", "AU ", "A1 ", "TI ", "T1 ", "CT ", "BT ", "DO ", "DB "};
    return tags;
}

// A tag read here must be among valueTags().
void RisReference::applyLine(const QString &line)
{
    const QString tag = tagOf(line);
    if (tag == u"AN "_s) {
        IDLine = line;
    } else if (tag == u"AU "_s || tag == u"A1 "_s) {
        // Tests for empty text, not for a first visit, so an author line without a value leaves
        // the place to the next one.
        if (FirstAuthor.isEmpty())
            FirstAuthor = valueOf(line);
    } else if (tag == u"TI "_s || tag == u"T1 "_s || tag == u"CT "_s) {
        Title = valueOf(line);
    } else if (tag == u"BT "_s) {
        if (Title.isEmpty())
            Title = valueOf(line);
    } else if (tag == u"DO "_s) {
        if (DOI.isEmpty())
            DOI = valueOf(line).trimmed();
    } else if (tag == u"DB "_s) {
        DataSource = valueOf(line).trimmed();
    }
}

bool RisReference::hasServiceID() const
{
    // "AN - MAS:123" passes and yields the ID "123"; with a six-character prefix these three
    // characters are " MA", so it does not.
    return IDLine.mid(5, 3) == u"MAS"_s;
}

QString RisReference::serviceID() const
{
    return hasServiceID() ? IDLine.mid(9) : QString();
}

QString RisReference::surname() const
{
    const qsizetype comma = FirstAuthor.indexOf(u',');
    return comma < 0 ? FirstAuthor : FirstAuthor.left(comma);
}
