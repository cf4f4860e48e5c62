#pragma once

#include <QString>

// Which kind of file a Pearl List is, by its content: RIS when a line
// begins with "TY ", else BibTeX when bibutils reads an entry with a title
// or DOI from it, else a DOI list when a line holds a DOI.
namespace PearlListFormat {

enum class Format { Ris, BibTeX, DoiList, None };

Format of(const QString &FileName);

} // namespace PearlListFormat
