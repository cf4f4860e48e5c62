#pragma once

#include "bibliography/ChainRecords.h"
#include "bibliography/ExportOutcome.h"

#include <QStringList>
#include <functional>

// The loop every export shares: header lines, the lines of each record that
// RefList selects (chain index 1 to count, 32-bit), footer lines, written
// through BibliographyFileWriter.
namespace ChainExportWriter {

using RecordLines = std::function<QStringList(const ArticleRecord &record)>;

ExportOutcome write(const QString &FileName, quint8 RefList, const ChainRecords &records,
                    const QStringList &header, const RecordLines &recordLines,
                    const QStringList &footer);

} // namespace ChainExportWriter
