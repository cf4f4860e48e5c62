#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How members of an OpenAlex work become members of the Publication, for
// both readers of works: the bridge (OpenAlex's answers, nlohmann::json) and
// the snapshot import (partition lines, simdjson). A work a chain holds may
// come either way, so each rule is written once, here; the readers only
// find the members. (Types are OpenAlexWorkType's, DOIs DoiText's.)
namespace OpenAlexWorkRules
{

struct Name
{
    std::string lastName;
    std::string firstName;
};

// A written name split at its last blank: "Ann B. Lee" is Lee, "Ann B."; one
// word is a last name. Blanks are spaces, tabs and line ends; those around
// the name and around the split go. An empty last name names nobody.
Name splitName(std::string_view written);

// An authorship's name: author.display_name, or raw_author_name when that
// is missing or blank.
Name authorName(std::string_view displayName, std::string_view rawName);

// publication_year, or 0 when it is none or not a year of at most four digits.
int year(std::int64_t publicationYear);

enum class Venue { None, Journal, Conference };

// primary_location.source by its type and display_name: a conference source
// is a Conference, any other (journal, repository, book series...) a
// Journal; a source without a name is no venue, nor is no source.
Venue venue(std::string_view sourceType, std::string_view displayName);

// keywords[].display_name in order, each name once; empty names go.
void addKeyword(std::vector<std::string> &keywords, std::string_view name);

// Full-text links in order (best_oa_location.pdf_url,
// primary_location.pdf_url, open_access.oa_url), each once; empty ones go,
// and so does one broken by a line end, which no link holds.
void addUrl(std::vector<std::string> &urls, std::string_view url);

} // namespace OpenAlexWorkRules
