#pragma once

#include <string_view>

// The Publication Type of an OpenAlex work, from its type (OpenAlex's own
// words or Crossref's): 1 a paper, 2 a book or a part of one, 0 anything
// else. The bridge and the snapshot import map works alike through this.
namespace OpenAlexWorkType
{

int publicationType(std::string_view openAlexType);

} // namespace OpenAlexWorkType
