#pragma once

#include <string>
#include <string_view>

// DOIs as requests and snapshots write them: bare ("10.1000/xyz"), as a
// resolver link ("https://doi.org/10.1000/xyz", also dx.doi.org and http) or
// with a "doi:" label. DOIs ignore ASCII letter case.
namespace DoiText
{

// The DOI without blanks around it and without one resolver prefix or label;
// letter case is kept. Empty when the text names no DOI.
std::string bare(std::string_view text);

} // namespace DoiText
