#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The key=value pairs of a request's query string. Keys are matched without
// regard to ASCII letter case, as the retired service did; when a key comes
// more than once the first one counts. Percent-escapes are decoded; a "%"
// that does not start a valid escape stands for itself, and bytes that do not
// form UTF-8 become U+FFFD, so values are always valid UTF-8.
class QueryParameters
{
public:
    QueryParameters() = default;
    explicit QueryParameters(std::string_view query);

    std::optional<std::string> value(std::string_view key) const;
    bool contains(std::string_view key) const;

    static std::string percentDecode(std::string_view text);
    static std::string toValidUtf8(std::string_view bytes);
    static bool keysEqual(std::string_view a, std::string_view b);

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};
