#pragma once

#include "bibliography/RisReference.h"

#include <QList>
#include <QString>

class RisLineReader;

// Which kind of file a Pearl List is, by its content: RIS when a line
// begins with "TY ", else BibTeX when bibutils reads an entry with a title
// or DOI from it, else a DOI list when a line holds a DOI.
namespace PearlListFormat {

enum class Format { Ris, BibTeX, DoiList, None };

Format of(const QString &FileName);
// The same for the open file read by `lines` from its first line; `lines`
// is back at its first line afterwards. Only the RIS check reads through
// `lines`; BibTeX entries and DOIs are looked for in the file by name.
// For a BibTeX file, `bibTeXReferences` (when given) receives the entries
// read for telling it, so that a load need not read the file again.
Format of(RisLineReader &lines, const QString &FileName, QList<RisReference> *bibTeXReferences = nullptr);
// The same for a file known to hold no "TY " line: BibTeX, a DOI list or None.
Format ofOtherThanRis(const QString &FileName, QList<RisReference> *bibTeXReferences = nullptr);

} // namespace PearlListFormat
