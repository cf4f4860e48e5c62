#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writes a Publication object's compact text straight from its values, for
// an import that has them at hand: equal, byte for byte, to
// AnswerJson::compact of the object PublicationBuilder builds from the
// tables, without building the object or asking the tables per paper.
// Venues, authors and keywords are written into texts of their own that
// the publication then copies, so a venue's text can be written once for
// all its papers.
namespace PublicationText
{

struct Venue
{
    std::int64_t id = 0;
    int kind = 0; // CorpusSchema kinds
    std::string_view fullName;
    std::string_view shortName;
    std::int64_t startYear = 0;
    std::int64_t endYear = 0;
    std::int64_t publicationCount = 0;
    std::int64_t citationCount = 0;
};

struct Author
{
    std::int64_t id = 0;
    std::string_view lastName;
    std::string_view firstName;
    std::string_view nativeName;
    std::int64_t publicationCount = 0;
    std::int64_t citationCount = 0;
    std::int64_t hIndex = 0;
    std::int64_t gIndex = 0;
};

struct Keyword
{
    std::int64_t id = 0;
    std::string_view name;
    std::int64_t publicationCount = 0;
    std::int64_t citationCount = 0;
};

struct Paper
{
    std::int64_t id = 0;
    std::string_view title;
    std::string_view abstract;
    std::string_view doi;
    std::string_view fullVersionUrls; // one per line, as the paper table holds them
    std::int64_t year = 0;
    std::int64_t type = 0;
    std::int64_t citationCount = 0;
    std::int64_t referenceCount = 0;
    int venueKind = 0;          // 0: no venue
    std::string_view venue;     // its text from appendVenue
    std::string_view authors;   // texts from appendAuthor, comma-separated, in order
    std::string_view keywords;  // texts from appendKeyword, likewise
};

void appendVenue(std::string &out, const Venue &venue);
void appendAuthor(std::string &out, const Author &author);
void appendKeyword(std::string &out, const Keyword &keyword);
void appendPublication(std::string &out, const Paper &paper);

// A JSON string as the service writes it: quotes, the escapes JSON
// requires, UTF-8 as it is and bytes that are not UTF-8 as U+FFFD.
void appendString(std::string &out, std::string_view text);

} // namespace PublicationText
