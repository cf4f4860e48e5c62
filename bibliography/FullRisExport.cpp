/*
 * Builds RIS lines record by record, from a TY line to an ER line and a blank one; a value that is
 * empty once reduced to one line gets no tag line.
 */
#include "bibliography/FullRisExport.h"

#include "bibliography/ArticleAuthors.h"

using namespace Qt::StringLiterals;

namespace {

// simplified() also trims the ends and shrinks inner runs of blanks, so a value of blanks alone
// becomes empty and is skipped by add().
QString oneLine(const QString &text)
{
    return text.simplified();
}

} // namespace

QString FullRisExport::typeOf(const ArticleRecord &record)
{
    // The match is exact; "journal" in lower case would give GEN.
    if (record.SourceType == u"Journal"_s)
        return u"JOUR"_s;
    if (record.SourceType == u"Conference"_s)
        return u"CONF"_s;
    return u"GEN"_s;
}

QStringList FullRisExport::recordLines(const ArticleRecord &record)
{
    QStringList out{u"TY  - "_s + typeOf(record)};
    auto add = [&out](const char *tag, const QString &value) {
        const QString text = oneLine(value);
        if (!text.isEmpty())
            out.append(QString::fromLatin1(tag) + u"  - "_s + text);
    };
    for (const ArticleAuthor &author : ArticleAuthors::of(record))
        add("AU", author.text());
    add("TI", record.Title);
    add("T2", record.SourceName);
    if (record.Year != u"n/a"_s)
        add("PY", record.Year);
    add("AB", record.Abstract);
    // "a, b,,c" gives three KW lines, a, b and c: empty parts are skipped here and the blank
    // before b is trimmed in add().
    for (const QString &keyword : record.Keywords.split(u',', Qt::SkipEmptyParts))
        add("KW", keyword);
    add("DO", record.DOI);
    if (record.FullVersionURL != u"n/a"_s)
        add("UR", record.FullVersionURL);
    // Appended directly, because add() would drop a tag without a value.
    out.append(u"ER  - "_s);
    out.append(QString());
    return out;
}

QStringList FullRisExport::lines(const QList<ExportRow> &rows)
{
    QStringList out;
    for (const ExportRow &row : rows)
        out += recordLines(row.record);
    return out;
}
