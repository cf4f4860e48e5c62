#pragma once

#include "bibliography/RisReference.h"

#include <QList>
#include <QString>

// A plain text file of DOIs, one a line, as a Pearl List: "10.1000/xyz",
// with or without a resolver prefix ("https://doi.org/", "doi:"). Blank
// lines, lines that hold no DOI and repeats of a DOI met before (in any
// letter case) are passed over. Each DOI becomes a reference that has only
// its DOI.
namespace DoiListSeeds {

// The DOI a line holds, without its prefix; empty for any other line.
QString doiOf(const QString &line);

// False when the file cannot be read; `references` then stays empty. Lines
// of any length are read (ShortLines), so a huge file costs no memory.
bool read(const QString &FileName, QList<RisReference> &references);

} // namespace DoiListSeeds
