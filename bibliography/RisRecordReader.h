#pragma once

#include "bibliography/RisLineReader.h"
#include "bibliography/RisReference.h"

#include <functional>

// Walks the records of an RIS file. A record starts at a "TY " line outside a
// record and ends after its "ER " line or at the end of the file. Lines
// outside records are ignored; a "TY " line inside a record is just another
// line of it.
class RisRecordReader
{
public:
    explicit RisRecordReader(RisLineReader &lines) : m_lines(lines) {}

    // Reads up to the next "TY " line and the record it starts into
    // `reference` (emptied first). `afterEachLine` runs after every line
    // read inside the record, before the line is taken in. False when no
    // further record is in the file.
    bool readNext(RisReference &reference, const std::function<void()> &afterEachLine = {});

    qint32 recordsRead() const { return m_recordsRead; }

private:
    RisLineReader &m_lines;
    qint32 m_recordsRead = 0;
};
