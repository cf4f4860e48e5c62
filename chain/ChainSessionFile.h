#pragma once

#include "chain/ChainSession.h"

#include <QString>

#include <optional>

// A session kept in one SQLite file: the records with both links, flags and
// stale counts, the event history and the window's values (ChainSession).
//
// The file carries its format version. A file of a newer format is refused;
// an older one is read through the upgrade of its format. A checksum over
// everything stored makes a damaged or truncated file fail to open instead
// of opening with altered records, and every record is checked against the
// chain's invariants (links to valid indexes, counts matching the entries),
// so that no file, however made, can put an impossible chain into memory.
//
// Saving writes a new file beside the target, in one transaction, and renames
// it over the target only once it is complete and on disk: a save that fails
// or is cut short (a full disk, a crash) leaves the earlier file as it was.
// The saved file keeps the earlier one's permissions (a new one gets the
// umask's), as any other saved file does.
class ChainSessionFile
{
public:
    static constexpr qint32 kFormatVersion = 1;

    // The caption of the window's messages about session files.
    static QString openTitle(); // "Open Session"
    static QString saveTitle(); // "Save Session"

    // False when the file could not be written; errorText says why.
    static bool save(const QString &FileName, const ChainSession &session, QString &errorText);

    // The session the file holds, or nothing with errorText saying why.
    // Nothing is changed anywhere: the caller swaps its chain for the result
    // only once the whole file has been read and checked.
    static std::optional<ChainSession> read(const QString &FileName, QString &errorText);
};
