#pragma once

#include <QString>

#include <functional>

// The short lines of a file, for telling what kind of file it is and for
// reading line-based lists: a line ends at a carriage return, a line feed or
// both; a line longer than kMaxLength characters is passed over without ever
// being held, so memory stays bounded whatever the file holds. A leading
// UTF-8 byte-order mark is dropped; lines are read as UTF-8.
namespace ShortLines {

constexpr qsizetype kMaxLength = 4096;

// Calls `line` for every short line in order until it returns false. False
// when the file cannot be opened or read.
bool read(const QString &FileName, const std::function<bool(const QString &line)> &line);

} // namespace ShortLines
