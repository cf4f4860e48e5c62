#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// How the service writes its JSON: compact, members in the order they were
// set, UTF-8 as it is and only the escapes JSON requires.
namespace AnswerJson
{

using Json = nlohmann::ordered_json;

// The __type of each kind of object a publication is written with.
inline const std::string kPublicationType = "Publication:http://research.microsoft.com";
inline const std::string kAuthorType = "Author:http://research.microsoft.com";
inline const std::string kJournalType = "Journal:http://research.microsoft.com";
inline const std::string kConferenceType = "Conference:http://research.microsoft.com";
inline const std::string kKeywordType = "Keyword:http://research.microsoft.com";

// Bytes that are not UTF-8 are written as U+FFFD rather than failing.
std::string compact(const Json &json);

// The answer's compact text with the given Publication texts (compact texts
// of this library, separated by commas) as the elements of its Result array,
// which must be empty in the answer. Equal, byte for byte, to the text of the
// answer holding those publications as values, without building them again.
std::string withResults(const Json &answer, std::string_view publicationTexts);

// The whole text of a successful answer holding one page of publications:
// `count` of them from position `first`, `totalItems` in all, given as their
// texts (as for withResults).
std::string publicationPage(std::int64_t first, std::size_t count, std::int64_t totalItems,
                            std::string_view publicationTexts);

// The answer object around a Publication response (null for an error), with
// the retired service's members in its order.
Json envelope(int resultCode, Json publication);

// The whole text of an answer that carries only an error code; the same
// shared text every time.
std::shared_ptr<const std::string> errorAnswer(int resultCode);

} // namespace AnswerJson
