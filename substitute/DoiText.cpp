/*
 * Cuts a written DOI down to the identifier: blanks go first, then at most one prefix from a fixed
 * list, then any blanks the prefix was hiding.
 */
#include "substitute/DoiText.h"

#include <array>
#include <cctype>

namespace
{
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The prefix must be given in lower case, since only the text's characters are lowered before
// comparing.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}
} // namespace

std::string DoiText::bare(std::string_view text)
{
    // Longest first, so "https://doi.org/" is not taken for "doi.org/".
    static constexpr std::array<std::string_view, 7> prefixes{
        "https://dx.doi.org/", "http://dx.doi.org/", "https://doi.org/", "http://doi.org/",
        "dx.doi.org/",         "doi.org/",           "doi:"};
    text = trimmed(text);
    for (std::string_view prefix : prefixes) {
        if (startsWithIgnoringCase(text, prefix)) {
            text.remove_prefix(prefix.size());
            break;
        }
    }
    // "doi: 10.1000/xyz" leaves " 10.1000/xyz" once the label is cut, hence the second trim.
    return std::string(trimmed(text));
}
