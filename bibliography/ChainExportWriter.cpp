/*
 * Writes the header, the records that pass the selection in chain order, and the footer, and looks
 * at how many records were written only after the commit.
 */
#include "bibliography/ChainExportWriter.h"

#include "bibliography/BibliographyFileWriter.h"
#include "bibliography/RefListSelection.h"

ExportOutcome ChainExportWriter::write(const QString &FileName, quint8 RefList,
                                       const ChainRecords &records, const QStringList &header,
                                       const RecordLines &recordLines, const QStringList &footer)
{
    BibliographyFileWriter file(FileName);
    if (!file.open())
        return ExportOutcome::WriteFailed;
    for (const QString &line : header)
        file.writeLine(line);
    qint32 written = 0;
    // Chain indexes start at 1, so the loop includes the count itself; a count of 0 leaves just
    // header and footer.
    for (qint32 index = 1; index <= records.count; ++index) {
        const ArticleRecord record = records.recordAt(index);
        if (!RefListSelection::selects(RefList, record))
            continue;
        for (const QString &line : recordLines(record))
            file.writeLine(line);
        ++written;
    }
    for (const QString &line : footer)
        file.writeLine(line);
    // An empty selection is committed too, and a failed commit gives WriteFailed whatever was
    // written.
    if (!file.commit())
        return ExportOutcome::WriteFailed;
    return written > 0 ? ExportOutcome::Written : ExportOutcome::NoRecordWritten;
}
