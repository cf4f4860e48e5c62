#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

// Reads the lines of a gzip file (one or more gzip members one after
// another, as concatenated parts are) through zlib, holding only a window of
// the text: memory stays bounded by the longest line. A damaged or cut-off
// file ends the reading with an error that says where.
class GzipLineReader
{
public:
    // Lines longer than this are refused as damage rather than buffered.
    static constexpr std::size_t maximumLineBytes = 64 * 1024 * 1024;

    explicit GzipLineReader(const std::string &path);
    ~GzipLineReader();
    GzipLineReader(const GzipLineReader &) = delete;
    GzipLineReader &operator=(const GzipLineReader &) = delete;

    // The next line without its line end; valid until the next call. False
    // at the end of the file or on an error (see error()).
    bool next(std::string_view &line);

    // Empty while nothing went wrong.
    const std::string &error() const { return m_error; }
    // Compressed bytes consumed so far, for progress.
    std::uint64_t compressedBytesRead() const { return m_compressedRead; }

private:
    bool fill(); // more text into m_text; false at the end or on an error

    std::FILE *m_file = nullptr;
    z_stream m_zlib{};
    bool m_zlibReady = false;
    bool m_streamEnded = false; // the last member ended and no input followed
    bool m_inputEnded = false;
    std::vector<unsigned char> m_input;
    std::string m_text;
    std::size_t m_lineStart = 0;
    std::uint64_t m_compressedRead = 0;
    std::string m_error;
};
