/*
 * Splits a record's author strings into last and first names, first author ahead of the
 * co-authors, and joins a pair back into display text.
 */
#include "bibliography/ArticleAuthors.h"

using namespace Qt::StringLiterals;

QString ArticleAuthor::text() const
{
    return first.isEmpty() ? last : last + u", "_s + first;
}

namespace {

ArticleAuthor personOf(const QString &lastCommaFirst)
{
    const qsizetype comma = lastCommaFirst.indexOf(u", "_s);
    if (comma < 0)
        return {lastCommaFirst.trimmed(), QString()};
    // Only the first separator splits, so "Lee, A., Jr" gives last "Lee" and first "A., Jr".
    return {lastCommaFirst.left(comma).trimmed(), lastCommaFirst.mid(comma + 2).trimmed()};
}

} // namespace

QList<ArticleAuthor> ArticleAuthors::of(const ArticleRecord &record)
{
    QList<ArticleAuthor> authors;
    auto add = [&authors](const ArticleAuthor &author) {
        if (!author.last.isEmpty() || !author.first.isEmpty())
            authors.append(author);
    };
    add(personOf(record.FirstAuthor));
    // Every further author is "Last, First, ": the parts pair up.
    const QStringList parts = record.CoAuthors.split(u", "_s);
    // "Lee, A., " splits into "Lee", "A." and an empty third part, which add drops as a nameless
    // author.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString last = parts.at(i).trimmed();
        const QString first = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : QString();
        add({last, first});
    }
    return authors;
}
