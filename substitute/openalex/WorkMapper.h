#pragma once

#include "substitute/AnswerJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Writes an OpenAlex work as the service's Publication object, with the
// members in the order the corpus service writes them. What each member
// comes from:
//   ID            the number of the work's W id (64-bit: W numbers pass 2^32)
//   Title         title, else (when null or empty) display_name; "" when
//                 both are null
//   Abstract      rebuilt from abstract_inverted_index (InvertedAbstract);
//                 "" without one
//   Author        authorships in order; the name (author.display_name, else,
//                 when blank, raw_author_name) split at its last blank into
//                 FirstName and LastName, one word a LastName; an authorship
//                 without a name left out; ID the number of author.id, 0 when
//                 null
//   CitationCount cited_by_count; ReferenceCount referenced_works_count;
//                 both unclamped (the desktop keeps 32-bit counts)
//   Journal / Conference  primary_location.source: a conference source is a
//                 Conference, any other a Journal; one without a name, or no
//                 source, leaves both null
//   DOI           doi without the resolver prefix (any letter case); "" when
//                 null
//   FullVersionURL best_oa_location.pdf_url, primary_location.pdf_url,
//                 open_access.oa_url, without nulls, repeats and links broken
//                 by a line end
//   Keyword       keywords[].display_name, each name once; Type 1 paper,
//                 2 book, 0 other
//   Year          publication_year, 0 when null or not a year of 1 to 9999
// The snapshot import (OpenAlexWork) keeps the same from a partition's line:
// both follow OpenAlexWorkRules, OpenAlexWorkType, DoiText and
// InvertedAbstract. Its counts differ: they are the links inside the
// imported set.
class WorkMapper
{
public:
    using Json = AnswerJson::Json;

    struct Mapped
    {
        std::int64_t id = 0;
        std::int64_t citationCount = 0;
        std::int64_t referenceCount = 0;
        Json publication;
    };

    // Nothing when the work has no readable W id.
    static std::optional<Mapped> map(const nlohmann::json &work);

    // The number of an OpenAlex id ("https://openalex.org/W123", "W123", "A5"),
    // for the given letter; nothing when it is not such an id.
    static std::optional<std::int64_t> idNumber(std::string_view id, char letter);
    // The abstract of an abstract_inverted_index; "" for anything else.
    static std::string abstractFrom(const nlohmann::json &invertedIndex);
};
