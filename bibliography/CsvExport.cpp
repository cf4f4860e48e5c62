/*
 * Turns a list into CSV lines: the list's own columns come first, then the extra columns whose
 * titles the list lacks. Header and rows take their extras from the same selection in the same
 * order, which keeps each value under its title. Values are gathered raw and quoted only when
 * row() joins them.
 */
#include "bibliography/CsvExport.h"

#include "bibliography/ArticleAuthors.h"

using namespace Qt::StringLiterals;

namespace {

// Beyond the list's own columns; a column the list has already is not
// written twice (the search list shows DOI and abstract).
enum class Extra { DOI, Authors, Abstract, SourceType, CitedByPearls, CitesPearls };

// The title is both the header text and the key compared with the list's own column titles.
struct ExtraColumn
{
    Extra extra;
    QString title;
};

const QList<ExtraColumn> &extraColumns()
{
    static const QList<ExtraColumn> columns = {
        {Extra::DOI, u"DOI"_s},
        {Extra::Authors, u"Authors"_s},
        {Extra::Abstract, u"Abstract"_s},
        {Extra::SourceType, u"Source Type"_s},
        {Extra::CitedByPearls, u"Cited By Pearls"_s},
        {Extra::CitesPearls, u"Cites Pearls"_s},
    };
    return columns;
}

QList<ExtraColumn> extrasFor(const ExportList &list)
{
    QList<ExtraColumn> extras;
    for (const ExtraColumn &column : extraColumns()) {
        // The comparison is exact, letter case included: a list column "doi" would not keep the
        // extra "DOI" out.
        if (!list.columns.contains(column.title))
            extras.append(column);
    }
    return extras;
}

// ";3;;17;" as "3;17".
QString pearlIndexes(const PearlLink &link)
{
    return link.PearlIndexes.split(u';', Qt::SkipEmptyParts).join(u';');
}

QString extraValue(Extra extra, const ArticleRecord &record)
{
    switch (extra) {
    case Extra::DOI: return record.DOI;
    case Extra::Authors: {
        QStringList names;
        for (const ArticleAuthor &author : ArticleAuthors::of(record))
            names.append(author.text());
        // All authors share one field, parted by semicolons; a comma inside a name is covered by
        // the quoting in row().
        return names.join(u"; "_s);
    }
    case Extra::Abstract: return record.Abstract;
    case Extra::SourceType: return record.SourceType;
    case Extra::CitedByPearls: return pearlIndexes(record.CitedByPearls);
    case Extra::CitesPearls: return pearlIndexes(record.CitesPearls);
    }
    return QString();
}

QString row(const QStringList &values)
{
    QStringList fields;
    fields.reserve(values.size());
    for (const QString &value : values)
        fields.append(CsvExport::field(value));
    return fields.join(u',');
}

} // namespace

QString CsvExport::field(const QString &text)
{
    // The isEmpty() test has to come before front() and back(), which need at least one character;
    // an empty field stays unquoted.
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\r')
                        || text.contains(u'\n')
                        || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted)
        return text;
    QString doubled = text;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // as well: a "b" becomes "a ""b""".
    doubled.replace(u"\""_s, u"\"\""_s);
    return u'"' + doubled + u'"';
}

QStringList CsvExport::header(const ExportList &list)
{
    QStringList titles = list.columns;
    for (const ExtraColumn &column : extrasFor(list))
        titles.append(column.title);
    return {row(titles)};
}

QStringList CsvExport::lines(const ExportList &list, const QList<ExportRow> &rows)
{
    const QList<ExtraColumn> extras = extrasFor(list);
    QStringList out = header(list);
    for (const ExportRow &r : rows) {
        QStringList values = r.cells;
        // Every row has as many fields as the header.
        while (values.size() < list.columns.size())
            values.append(QString());
        // Cells beyond the titles are cut off. With 3 titles, a row of 2 cells gains an empty one
        // and a row of 5 loses two, so the extras start at the fourth field either way.
        values = values.mid(0, list.columns.size());
        for (const ExtraColumn &column : extras)
            values.append(extraValue(column.extra, r.record));
        out.append(row(values));
    }
    return out;
}
