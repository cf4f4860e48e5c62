#pragma once

#include "bibliography/ExportList.h"
#include "bibliography/ExportOutcome.h"

#include <QString>

// Writes one of the window's lists in a format for other programs: all rows,
// or the rows linked to at least minLinked pearls. Written whole or not at
// all, through BibliographyFileWriter.
namespace ListExport {

enum class Format { Csv, BibTeX, Ris };

// "CSV (*.csv)", "BibTeX (*.bib)", "RIS (*.ris)" for the file dialog, and
// the extension without its dot.
QString fileFilter(Format format);
QString extension(Format format);

ExportOutcome write(const QString &FileName, Format format, const ExportList &list, qint32 minLinked = 0);

} // namespace ListExport
