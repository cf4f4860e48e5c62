#pragma once

#include "bibliography/ChainRecords.h"
#include "bibliography/ExportOutcome.h"

#include <QStringList>

// The RIS file of one of the chain's lists, as the Pearl List is saved and
// loaded again: eleven lines per record, five-character tag prefixes, the
// service ID on the "AN - MAS:" line.
//
// Given the name of the data source the IDs belong to, a record also names it
// in a "DB  - " line (RIS's "name of database") just before its "ER - " line,
// so the first ten lines keep their places for every reader.
namespace RisExport {

QStringList recordLines(const ArticleRecord &record, const QString &dataSource = QString());

// Writes the records that RefList selects, in chain order. With no record
// selected the file is still written (empty) and NoRecordWritten returned.
ExportOutcome write(const QString &FileName, quint8 RefList, const ChainRecords &records,
                    const QString &dataSource = QString());

} // namespace RisExport
