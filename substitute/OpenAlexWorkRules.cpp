/*
 * Turns single members of a work into publication values without keeping anything between calls;
 * keywords and links are appended to lists the caller owns.
 */
#include "substitute/OpenAlexWorkRules.h"

#include <algorithm>

namespace OpenAlexWorkRules
{
namespace
{
constexpr std::string_view kBlanks = " \t\n\r\f\v";

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void addOnce(std::vector<std::string> &list, std::string_view text)
{
    // Compares byte for byte, so "Graphs" and "graphs" both stay; the list keeps the order of
    // first appearance.
    if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end())
        list.emplace_back(text);
}
} // namespace

Name splitName(std::string_view written)
{
    const std::string_view name = trimmed(written);
    // The name is trimmed already, so a blank found here has text on both sides and the last name
    // cannot come out empty.
    const std::size_t blank = name.find_last_of(kBlanks);
    if (blank == std::string_view::npos)
        return {std::string(name), {}};
    return {std::string(name.substr(blank + 1)), std::string(trimmed(name.substr(0, blank)))};
}

Name authorName(std::string_view displayName, std::string_view rawName)
{
    return splitName(trimmed(displayName).empty() ? rawName : displayName);
}

int year(std::int64_t publicationYear)
{
    // Checked before the narrowing to int: 9999 passes, 10000 and -5 give 0.
    return publicationYear > 0 && publicationYear < 10000 ? int(publicationYear) : 0;
}

Venue venue(std::string_view sourceType, std::string_view displayName)
{
    if (displayName.empty())
        return Venue::None;
    return sourceType == "conference" ? Venue::Conference : Venue::Journal;
}

void addKeyword(std::vector<std::string> &keywords, std::string_view name)
{
    addOnce(keywords, name);
}

void addUrl(std::vector<std::string> &urls, std::string_view url)
{
    if (url.find_first_of("\n\r") == std::string_view::npos)
        addOnce(urls, url);
}

} // namespace OpenAlexWorkRules
