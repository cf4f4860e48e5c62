/*
 * Splits a query string into pairs once, in the constructor, and answers lookups by a linear scan
 * over them. Each key and value is percent-decoded first and then made valid UTF-8, in that order,
 * because escapes can produce arbitrary bytes.
 */
#include "substitute/http/QueryParameters.h"

#include "substitute/Utf8Sequence.h"

namespace
{
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lets callers tell a non-digit from the digit 0.
    return -1;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
} // namespace

QueryParameters::QueryParameters(std::string_view query)
{
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Skips the gaps in input such as "a=1&&b=2" or a trailing "&".
        if (pair.empty())
            continue;
        // Splitting comes before decoding, so "a=1%262" yields the value "1&2". Only the first "="
        // separates: "a=b=c" gives "b=c", and a bare "flag" gets an empty value.
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view()
                                                                        : pair.substr(equals + 1);
        m_pairs.emplace_back(toValidUtf8(percentDecode(key)), toValidUtf8(percentDecode(value)));
    }
}

std::optional<std::string> QueryParameters::value(std::string_view key) const
{
    for (const auto &[k, v] : m_pairs) {
        if (keysEqual(k, key))
            return v;
    }
    return std::nullopt;
}

bool QueryParameters::contains(std::string_view key) const
{
    // True for a key with an empty value too.
    return value(key).has_value();
}

bool QueryParameters::keysEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

std::string QueryParameters::percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Only a literal plus becomes a space; "%2B" decodes to a plus.
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            // For "%4a" this is 4 * 16 + 10 = 74, the letter J.
            out.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string QueryParameters::toValidUtf8(std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = Utf8Sequence::at(bytes, i);
        if (!sequence.valid) {
            out.append(replacement);
            // Moves on by one byte only, so a valid sequence starting right after the bad byte is
            // still found.
            ++i;
        } else if (sequence.length == 1) {
            // Control characters carry no text.
            const char c = bytes[i];
            // Turns line breaks, tabs and NUL into spaces, one for one, including those that came
            // from escapes such as "%0A".
            out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
            ++i;
        } else {
            out.append(bytes.substr(i, sequence.length));
            i += sequence.length;
        }
    }
    return out;
}
