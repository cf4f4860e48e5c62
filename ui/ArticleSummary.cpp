/*
 * Turns one record into labelled lines without leaving any out, so an empty field still shows its
 * label, and an article without co-authors keeps the "; " after its first author.
 */
#include "ui/ArticleSummary.h"

#include "chain/ArticleRecord.h"

#include <QStringList>

QString articleSummaryText(const ArticleRecord &record)
{
    const QStringList lines = {
        QStringLiteral("AUTHORS: ") + record.FirstAuthor + QStringLiteral("; ") + record.CoAuthors,
        QStringLiteral("YEAR: ") + record.Year,
        QStringLiteral("TITLE: ") + record.Title,
        QStringLiteral("SOURCE: ") + record.SourceName,
        QStringLiteral("ARTICLE TYPE: ") + record.SourceType,
        QStringLiteral("ABSTRACT: ") + record.Abstract,
        QStringLiteral("CITED: ") + QString::number(record.CitationCount) + QStringLiteral(" times"),
        QStringLiteral("ID: ") + record.PK,
        QStringLiteral("DOI: ") + record.DOI,
        QStringLiteral("URL: ") + record.FullVersionURL,
    };
    return lines.join(QStringLiteral("\r\n"));
}
