#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// How the service writes its JSON: compact, members in the order they were
// set, UTF-8 as it is and only the escapes JSON requires.
namespace AnswerJson
{

using Json = nlohmann::ordered_json;

// The answer envelope: {"d":{...}} with its members in the service's order,
// Publication holding the given object (null for an error).
Json envelope(int resultCode, Json publication);

// Bytes that are not UTF-8 are written as U+FFFD rather than failing.
std::string compact(const Json &json);

// The answer's compact text with the given Publication texts (compact texts
// of this library, separated by commas) as the elements of its Result array,
// which must be empty in the answer. Equal, byte for byte, to the text of the
// answer holding those publications as values, without building them again.
std::string withResults(const Json &answer, std::string_view publicationTexts);

} // namespace AnswerJson
