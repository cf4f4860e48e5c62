#pragma once

#include "bibliography/ChainRecords.h"

#include <QString>

// The Pearl List as XML records with Web of Science element names: the root
// <WOSRECORDS>, one <RECORD> line per pearl in chain order.
namespace XmlRecordExport {

// A field value as element content: "&", "<" and ">" become entity
// references, and characters that XML 1.0 cannot carry at all (control
// characters other than tab and line breaks, lone surrogates, U+FFFE and
// U+FFFF) are dropped, so that the file is always well-formed.
QString escaped(const QString &value);

QString recordLine(const ArticleRecord &record);

// Writes the pearls to FileName (the caller chooses it, e.g. with a save
// dialog). True when the file was written, also when it holds no pearl;
// false when it could not be written, and any earlier file is untouched.
bool SavePearl(const QString &FileName, const ChainRecords &records);

} // namespace XmlRecordExport
