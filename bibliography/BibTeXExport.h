#pragma once

#include "bibliography/ExportList.h"

#include <QStringList>

// A list as a BibTeX file, UTF-8. The entry type follows the source type
// (@article for a journal, @inproceedings for a conference, @misc for
// neither); every author is written, and the DOI, abstract, keywords and
// full-text link where the record has them. Keys are unique in the file.
// Characters BibTeX or LaTeX would read otherwise are escaped, and line
// breaks become blanks, since a blank line ends a paragraph in LaTeX.
namespace BibTeXExport {

// A field value's text, ready to stand between braces.
QString escaped(const QString &text);

QStringList lines(const QList<ExportRow> &rows);

} // namespace BibTeXExport
