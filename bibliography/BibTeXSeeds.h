#pragma once

#include "bibliography/RisReference.h"

#include <QList>
#include <QString>

// The references of a BibTeX file, read with bibutils (macros, crossrefs
// and LaTeX accents resolved), for loading them as a Pearl List: the title
// whole (not split at its colon), the first author as "Last, First" and the
// DOI. Entries with neither title nor DOI (an @preamble) are left out. The
// file is read as UTF-8, or as Latin-1 when it is not valid UTF-8.
namespace BibTeXSeeds {

// False when the file cannot be read; `references` then stays empty.
bool read(const QString &FileName, QList<RisReference> &references);

} // namespace BibTeXSeeds
