/*
 * Builds random JSON-like documents for comparison tests, drawing each choice from the caller's
 * generator, so that one seed gives one sequence of documents. serviceShaped() wraps a few results
 * in the service's envelope; object() and objectArray() call each other to nest them, and member()
 * and value() supply the leaves as ready-made text. mutated() then edits such a document without
 * regard to its syntax, so its result need not be valid JSON.
 */
#include "GeneratedAnswers.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace GeneratedAnswers {

namespace {

// The list must not be empty, since at() needs an index inside it.
QString pick(QRandomGenerator &random, const QStringList &choices)
{
    return choices.at(random.bounded(qsizetype(choices.size())));
}

// A value as the service writes it, or one of the forms the reader gets wrong.
QString value(QRandomGenerator &random)
{
    // The entries are raw text put in unescaped, so strings carry their own quotes. An entry such
    // as "x":1 breaks the JSON on purpose of the test data: it looks like a member where a value
    // belongs.
    static const QStringList kValues = {
        u"1"_s, u"0"_s, u"2011"_s, u"null"_s, u"12.5"_s, u"-3"_s, u"\"\""_s, u"\"On Trees\""_s,
        u"\"myTitle\""_s, u"\"xID\""_s, u"\"a{b}c\""_s, u"\"say \\\"hi\\\"\""_s, u"\"10.1\\/a\""_s,
        u"[]"_s, u"[\"p.html\",\"q.pdf\"]"_s, u"[\"s.PDF\"]"_s, u"{}"_s, u"{\"x\":1}"_s,
        u"\"x\":1"_s, u"\"Name\""_s, u"[{},{}]"_s, u"\"k,1\""_s};
    return pick(random, kValues);
}

QString member(QRandomGenerator &random)
{
    static const QStringList kNames = {
        u"Title"_s,     u"SubTitle"_s,      u"Year"_s,     u"Abstract"_s,       u"ID"_s,
        u"PaperID"_s,   u"CitationCount"_s, u"DOI"_s,      u"ReferenceCount"_s, u"FullVersionURL"_s,
        u"LastName"_s,  u"FirstName"_s,     u"Name"_s,     u"FullName"_s,       u"x"_s,
        u"__type"_s};
    return u'"' + pick(random, kNames) + u"\":"_s + value(random);
}

QString object(QRandomGenerator &random, int depth);

QString objectArray(QRandomGenerator &random, int depth)
{
    QStringList elements;
    const int count = random.bounded(4);
    // Drawn even when count is 0, in which case the result is [].
    const QString first = object(random, depth);
    for (int k = 0; k < count; ++k)
        elements.append(random.bounded(3) == 0 ? first : object(random, depth)); // equal siblings too
    return u'[' + elements.join(u',') + u']';
}

QString object(QRandomGenerator &random, int depth)
{
    static const QStringList kObjectNames = {u"Result"_s, u"Author"_s, u"Keyword"_s, u"Journal"_s,
                                             u"Conference"_s, u"Affiliation"_s, u"Other"_s};
    QStringList members;
    const int count = random.bounded(1, 6);
    for (int k = 0; k < count; ++k) {
        // serviceShaped() starts at depth 1 and children get depth + 1, so objects at depth 4 hold
        // plain members only. This is what ends the recursion.
        if (depth < 4 && random.bounded(3) == 0) {
            const QString name = pick(random, kObjectNames);
            members.append(u'"' + name + u"\":"_s
                           + (random.bounded(2) == 0 ? objectArray(random, depth + 1) : object(random, depth + 1)));
        } else {
            members.append(member(random));
        }
    }
    // A member whose value repeats an earlier member, as a child's text may
    // also stand in its parent.
    if (random.bounded(4) == 0)
        members.append(u"\"u\":\""_s + pick(random, members) + u'"');
    return u'{' + members.join(u',') + u'}';
}

} // namespace

QString serviceShaped(QRandomGenerator &random)
{
    QStringList results;
    const int count = random.bounded(5);
    for (int k = 0; k < count; ++k)
        results.append(object(random, 1));
    return u"{\"d\":{\"Publication\":{\"Result\":["_s + results.join(u',') + u"],\"TotalItem\":"_s
        + QString::number(count) + u"}}}"_s;
}

QString mutated(QString text, QRandomGenerator &random)
{
    static const QString kCharacters = u"{}[]\",:x"_s;
    const int edits = random.bounded(1, 4);
    // A removal can empty the text, and then there is no position left to draw.
    for (int k = 0; k < edits && !text.isEmpty(); ++k) {
        const qsizetype at = random.bounded(text.size());
        // The upper bound is exclusive, hence the + 1: at position 7 of 10 characters the piece is
        // 1 to 3 long. Pieces are at most 40 long.
        const qsizetype length = random.bounded(qsizetype(1), std::min<qsizetype>(text.size() - at, 40) + 1);
        switch (random.bounded(3)) {
        case 0:
            text.insert(at, kCharacters.at(random.bounded(kCharacters.size())));
            break;
        case 1:
            text.remove(at, length);
            break;
        default:
            text.insert(random.bounded(text.size()), text.mid(at, length));
            break;
        }
    }
    return text;
}

} // namespace GeneratedAnswers
