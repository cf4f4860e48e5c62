/*
 * Formats records as tag lines and passes them to the shared export loop, with no header or
 * footer.
 */
#include "bibliography/RisExport.h"

#include "bibliography/ChainExportWriter.h"

using namespace Qt::StringLiterals;

QStringList RisExport::recordLines(const ArticleRecord &record, const QString &dataSource)
{
    // A tag with an empty value still gets its line, unlike in FullRisExport, so each value keeps
    // its position.
    QStringList lines{
        u"TY - "_s + record.SourceType,
        u"AN - MAS:"_s + record.PK,
        u"AU - "_s + record.FirstAuthor,
        u"PY - "_s + record.Year,
        u"TI - "_s + record.Title,
        u"T2 - "_s + record.SourceName,
        u"AB - "_s + record.Abstract,
        u"DO - "_s + record.DOI,
        u"UR - "_s + record.FullVersionURL,
        u"ER - "_s,
        QString(),
    };
    // The last two lines are ER and the blank one, so 11 - 2 = 9 puts DB between UR and ER.
    if (!dataSource.isEmpty())
        lines.insert(lines.size() - 2, u"DB  - "_s + dataSource);
    return lines;
}

ExportOutcome RisExport::write(const QString &FileName, quint8 RefList, const ChainRecords &records,
                               const QString &dataSource)
{
    const auto lines = [&dataSource](const ArticleRecord &record) { return recordLines(record, dataSource); };
    return ChainExportWriter::write(FileName, RefList, records, {}, lines, {});
}
