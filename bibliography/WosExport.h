#pragma once

#include "bibliography/ChainRecords.h"
#include "bibliography/ExportOutcome.h"

#include <QStringList>

// Tagged Web of Science text of one of the chain's lists: a two-line header,
// 22 lines per record, "EF" at the end.
namespace WosExport {

QStringList headerLines();
// RefList decides which link count the "PR " line carries.
QStringList recordLines(const ArticleRecord &record, quint8 RefList);

ExportOutcome write(const QString &FileName, quint8 RefList, const ChainRecords &records);

} // namespace WosExport
