#pragma once

#include <cstddef>
#include <string_view>

// One step of reading UTF-8: what stands at a position of a byte string.
struct Utf8Sequence
{
    std::size_t length = 1;        // bytes of the character, when valid
    std::size_t continuations = 0; // continuation bytes found after a lead byte
    char32_t codePoint = 0;
    bool valid = false;
    bool leadByte = false; // the byte can start a multi-byte sequence

    // A lead byte followed by fewer continuation bytes than it announces.
    bool cutShort() const { return leadByte && continuations > 0 && continuations < length - 1; }

    static Utf8Sequence at(std::string_view bytes, std::size_t pos)
    {
        Utf8Sequence s;
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            s.codePoint = b;
            s.valid = true;
            return s;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            s.length = 2;
            s.codePoint = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            s.length = 3;
            s.codePoint = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            s.length = 4;
            s.codePoint = b & 0x07;
        } else {
            return s; // a continuation byte or one UTF-8 never uses
        }
        s.leadByte = true;
        while (s.continuations < s.length - 1 && pos + 1 + s.continuations < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[pos + 1 + s.continuations]);
            if ((c & 0xC0) != 0x80)
                break;
            s.codePoint = (s.codePoint << 6) | (c & 0x3F);
            ++s.continuations;
        }
        const char32_t cp = s.codePoint;
        s.valid = s.continuations == s.length - 1 && !(s.length == 3 && cp < 0x800)
                  && !(s.length == 4 && cp < 0x10000) && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        return s;
    }
};
