/*
 * Splits a query string into decoded name and value pairs once, in the constructor, and answers
 * lookups from that list. Each part is cut at '&' and '=' first, then percent-decoded, then
 * repaired to valid UTF-8, so lookups return well-formed text without ASCII control characters.
 * They walk the pairs in query order and ignore ASCII letter case in names.
 */
#include "substitute/QueryParameters.h"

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
    return -1;
}

// Depends on no locale; the bytes of multi-byte characters pass unchanged.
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
        if (pair.empty())
            continue;
        // Only the first '=' splits: "a=b=c" is a with "b=c". A part without one is a name with an
        // empty value.
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view()
                                                                        : pair.substr(equals + 1);
        // Decoding after the split keeps an encoded "%26" or "%3D" as text instead of a separator.
        m_pairs.emplace_back(toValidUtf8(percentDecode(key)), toValidUtf8(percentDecode(value)));
    }
}

std::optional<std::string> QueryParameters::value(std::string_view key) const
{
    // When a name is repeated, its first value wins.
    for (const auto &[k, v] : m_pairs) {
        if (keysEqual(k, key))
            return v;
    }
    return std::nullopt;
}

bool QueryParameters::contains(std::string_view key) const
{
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
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            // "%2F" is 2 * 16 + 15 = 47, a '/'. A '%' without two hex digits after it, as in
            // "50%", stays as written.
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
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            // Control characters carry no text.
            out.push_back(b < 0x20 || b == 0x7F ? ' ' : char(b));
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong forms, and F5 and up would pass U+10FFFF; they keep
        // length 0 and are replaced.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
        }
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The lead byte alone does not rule out overlong forms (E0 80 80), surrogates (ED A0 80)
        // or values past U+10FFFF (F4 90 80 80).
        valid = valid && !(length == 3 && cp < 0x800) && !(length == 4 && cp < 0x10000)
                && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(replacement);
            // Only one byte is skipped, as the next may start a valid character: E2 41 becomes the
            // replacement and "A".
            ++i;
        }
    }
    return out;
}
