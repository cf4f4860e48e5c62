#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One request of the retired academic search service, read from its query
// string and checked, in the terms every answer source understands: which of
// the four forms it is, the publication it is about, the page asked for and
// the search keys. A search key is present only when the request gives it
// with some text; years are as written (0 or less bounds nothing).
struct SearchRequest
{
    enum class Form { Retrieve, Citing, References, Search };

    Form form = Form::Retrieve;
    std::int64_t id = 0;    // PublicationID (every form but Search)
    std::int64_t first = 1; // StartIdx
    std::int64_t last = 1;  // EndIdx, at most a page after first

    std::optional<std::string> fullText;   // FullTextQuery
    std::optional<std::string> title;      // TitleQuery
    std::optional<std::string> author;     // AuthorQuery
    std::optional<std::string> journal;    // JournalQuery
    std::optional<std::string> conference; // ConferenceQuery
    std::optional<std::int64_t> yearFrom;  // YearStart
    std::optional<std::int64_t> yearTo;    // YearEnd
    // DOIQuery, without a resolver prefix (DoiText::bare); empty when its
    // text names no DOI, which no article carries.
    std::optional<std::string> doi;
};
