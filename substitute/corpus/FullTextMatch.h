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

// The distinct words of the text, in their first order.
std::vector<std::string> words(std::string_view utf8Text);

// More distinct words than any title holds: a request with more is refused
// rather than left to FTS5, which slows down with every term.
constexpr std::size_t maximumWords = 64;

enum class Outcome { Expression, NoWord, TooManyWords };

struct Match
{
    Outcome outcome = Outcome::NoWord;
    std::string expression; // {title abstract} : ("w1" "w2")
};

Match expression(std::string_view columns, std::string_view utf8Text);

} // namespace FullTextMatch
