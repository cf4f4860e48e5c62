#pragma once

#include <QByteArray>
#include <QString>

// Writes `text` gzip-compressed, making the folders on the way; `members` > 1
// splits it into that many gzip members one after another, as concatenated
// files are. Snapshot partitions are such files. A failure fails the test.
void writeGzip(const QString &path, const QByteArray &text, int members = 1);
