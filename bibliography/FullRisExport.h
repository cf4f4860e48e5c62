#pragma once

#include "bibliography/ExportList.h"

#include <QStringList>

// A list as a full RIS file for other reference managers, UTF-8, in the
// two-blank tag form ("AU  - "): the type (JOUR for a journal, CONF for a
// conference, GEN for neither), every author on an AU line of its own,
// title, source, year, abstract, keywords, DOI and full-text link. Line
// breaks inside a value become blanks, since RIS values are single lines.
// The Pearl List keeps its own layout (RisExport).
namespace FullRisExport {

QString typeOf(const ArticleRecord &record);
QStringList recordLines(const ArticleRecord &record);
QStringList lines(const QList<ExportRow> &rows);

} // namespace FullRisExport
