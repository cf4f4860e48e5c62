#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turns free text from a request into an FTS5 MATCH expression that only ever
// means "all these words": the text is cut into words the way the index's
// unicode61 tokenizer cuts it (runs of letters, digits and private-use
// characters), and every word is written as a quoted string. No input can
// therefore reach FTS5's operators (OR, NOT, NEAR, *, ^, column filters,
// parentheses) or make its parser fail.
namespace FullTextMatch
{

std::vector<std::string> words(std::string_view utf8Text);

// "{title abstract} : ("w1" "w2")", or nothing when the text has no word.
std::optional<std::string> expression(std::string_view columns, std::string_view utf8Text);

} // namespace FullTextMatch
