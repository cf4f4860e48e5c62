/*
 * Picks the rows, formats them all in memory, and only then opens, fills and commits the file.
 */
#include "bibliography/ListExport.h"

#include "bibliography/BibTeXExport.h"
#include "bibliography/BibliographyFileWriter.h"
#include "bibliography/CsvExport.h"
#include "bibliography/FullRisExport.h"

using namespace Qt::StringLiterals;

QString ListExport::fileFilter(Format format)
{
    switch (format) {
    case Format::Csv: return u"CSV (*.csv)"_s;
    case Format::BibTeX: return u"BibTeX (*.bib)"_s;
    case Format::Ris: return u"RIS (*.ris)"_s;
    }
    return QString();
}

QString ListExport::extension(Format format)
{
    switch (format) {
    case Format::Csv: return u"csv"_s;
    case Format::BibTeX: return u"bib"_s;
    case Format::Ris: return u"ris"_s;
    }
    return QString();
}

ExportOutcome ListExport::write(const QString &FileName, Format format, const ExportList &list, qint32 minLinked)
{
    // The minimum limits the rows only; the CSV writer also gets the list itself, because its
    // header and the choice of extra columns depend on the column titles.
    const QList<ExportRow> rows = list.rowsLinkedToAtLeast(minLinked);
    QStringList lines;
    switch (format) {
    case Format::Csv: lines = CsvExport::lines(list, rows); break;
    case Format::BibTeX: lines = BibTeXExport::lines(rows); break;
    case Format::Ris: lines = FullRisExport::lines(rows); break;
    }
    // UTF-8 is asked for by name here, while ChainExportWriter leaves the encoding at the writer's
    // default.
    BibliographyFileWriter file(FileName, BibliographyFileWriter::Encoding::Utf8);
    if (!file.open())
        return ExportOutcome::WriteFailed;
    for (const QString &line : std::as_const(lines))
        file.writeLine(line);
    if (!file.commit())
        return ExportOutcome::WriteFailed;
    // The rows decide, not the lines: a CSV file without any row still holds its header line.
    return rows.isEmpty() ? ExportOutcome::NoRecordWritten : ExportOutcome::Written;
}
