#pragma once

#include "bibliography/ExportList.h"

#include <QStringList>

// A list as comma-separated values (RFC 4180), UTF-8: a header row, then one
// row per article: the list's own cells, then what the list does not show
// (DOI, every author, abstract, source type, the pearls linked each way).
namespace CsvExport {

// The field as RFC 4180 writes it: in double quotes, its quotes doubled,
// when it holds a comma, a quote, a line break or blanks at either end.
QString field(const QString &text);

QStringList header(const ExportList &list);
QStringList lines(const ExportList &list, const QList<ExportRow> &rows);

} // namespace CsvExport
