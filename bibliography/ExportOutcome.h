#pragma once

// What an export did. The chain's exports answer only "written or not"; the
// window needs no more, but callers that want to tell an empty selection from
// a failed write (the file then keeps its earlier content) can.
enum class ExportOutcome {
    Written,          // at least one record written, file committed
    NoRecordWritten,  // nothing selected; the file now exists and holds no record
    WriteFailed,      // the file could not be written; any earlier file is untouched
};
