/*
 * Turns article records into tagged text and passes the header, a function giving each record's
 * lines and the closing line to ChainExportWriter, which does the writing.
 */
#include "bibliography/WosExport.h"

#include "bibliography/ChainExportWriter.h"
#include "bibliography/RefListSelection.h"

using namespace Qt::StringLiterals;

QStringList WosExport::headerLines()
{
    return {u"FN Thomson Reuters Web of Knowledge"_s, u"VR 1.0"_s};
}

QStringList WosExport::recordLines(const ArticleRecord &record, quint8 RefList)
{
    // The citing list shows how many pearls the article cites; any other list shows how many
    // pearls cite it.
    const qint32 pearlLinks = RefList == RefListSelection::CitingPearls
                                  ? record.CitesPearls.LinkCount
                                  : record.CitedByPearls.LinkCount;
    // Tags without data are still written, which keeps every record at 21 tagged lines and one
    // blank. "Journal" shortens to "J", and an empty source type leaves the bare tag.
    return {
        u"PT "_s + record.SourceType.left(1),
        u"AU "_s + record.FirstAuthor,
        u"AF "_s + record.FirstAuthor,
        u"TI "_s + record.Title,
        u"SO "_s + record.SourceName,
        u"LA English"_s,
        u"DT Article"_s,
        u"DE "_s,
        u"ID "_s,
        u"AB "_s + record.Abstract,
        u"C1 "_s,
        u"RP "_s,
        u"EM "_s,
        u"CR "_s,
        u"NR  0"_s,
        u"TC "_s + QString::number(record.CitationCount),
        u"PR "_s + QString::number(pearlLinks),
        u"PY "_s + record.Year,
        u"DI "_s + record.DOI,
        u"UT MAS:"_s + record.PK,
        u"ER"_s,
        QString(),
    };
}

ExportOutcome WosExport::write(const QString &FileName, quint8 RefList, const ChainRecords &records)
{
    // The writer's function takes only a record, so the list number travels in the capture.
    const auto lines = [RefList](const ArticleRecord &record) { return recordLines(record, RefList); };
    return ChainExportWriter::write(FileName, RefList, records, headerLines(), lines, {u"EF"_s});
}
