/*
 * Decompresses a gzip file piece by piece and hands out its text line by line. next() looks for a
 * line end in m_text from m_lineStart on and calls fill() when there is none; fill() moves the
 * unfinished line to the front and inflates up to 4 MiB more behind it. An error, from the
 * constructor on, is kept in m_error and stops further filling, so callers have to look at error()
 * once next() returns false.
 */
#include "substitute/snapshot/GzipLineReader.h"

#include <cerrno>
#include <cstring>

namespace
{
constexpr std::size_t kInputBytes = 1 << 20;
constexpr std::size_t kTextBytes = 4 << 20;
} // namespace

GzipLineReader::GzipLineReader(const std::string &path)
    : m_input(kInputBytes)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
        m_error = std::string("cannot open: ") + std::strerror(errno);
        return;
    }
    // 16 + MAX_WBITS: gzip headers only.
    if (inflateInit2(&m_zlib, 16 + MAX_WBITS) != Z_OK) {
        m_error = "cannot start zlib";
        return;
    }
    m_zlibReady = true;
}

GzipLineReader::~GzipLineReader()
{
    // inflateEnd() is due only when inflateInit2() succeeded; the file can be open without that.
    if (m_zlibReady)
        inflateEnd(&m_zlib);
    if (m_file)
        std::fclose(m_file);
}

bool GzipLineReader::fill()
{
    if (!m_error.empty() || m_streamEnded)
        return false;
    // Keep the unfinished line at the front of the buffer.
    if (m_lineStart > 0) {
        m_text.erase(0, m_lineStart);
        m_lineStart = 0;
    }
    const std::size_t before = m_text.size();
    m_text.resize(before + kTextBytes);
    m_zlib.next_out = reinterpret_cast<Bytef *>(m_text.data() + before);
    m_zlib.avail_out = uInt(kTextBytes);
    while (m_zlib.avail_out > 0) {
        if (m_zlib.avail_in == 0 && !m_inputEnded) {
            const std::size_t got = std::fread(m_input.data(), 1, m_input.size(), m_file);
            if (got == 0) {
                if (std::ferror(m_file))
                    m_error = std::string("read error: ") + std::strerror(errno);
                m_inputEnded = true;
            }
            m_compressedRead += got;
            m_zlib.next_in = m_input.data();
            m_zlib.avail_in = uInt(got);
        }
        // The current member has not ended here, so running out of input means a cut-off file. A
        // read error noted above keeps its own message.
        if (m_zlib.avail_in == 0 && m_inputEnded) {
            if (m_error.empty())
                m_error = "the file ends inside its compressed data (cut off?) after "
                          + std::to_string(m_compressedRead) + " bytes";
            break;
        }
        const int status = inflate(&m_zlib, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            // Another gzip member may follow; only the end of the file ends the text.
            if (m_zlib.avail_in == 0) {
                // Peeks one byte, as a member can end exactly where the input buffer does while
                // the file goes on.
                const int c = std::fgetc(m_file);
                if (c == EOF) {
                    m_streamEnded = true;
                    break;
                }
                std::ungetc(c, m_file);
            }
            // Starts on the next member and leaves the input and output positions as they are.
            inflateReset(&m_zlib);
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            m_error = std::string("damaged compressed data near byte ")
                      + std::to_string(m_compressedRead - m_zlib.avail_in) + ": "
                      + (m_zlib.msg ? m_zlib.msg : "zlib error " + std::to_string(status));
            break;
        }
    }
    m_text.resize(before + (kTextBytes - m_zlib.avail_out));
    // Text gained before an error still counts, so whole lines ahead of the damage are delivered
    // first.
    return m_text.size() > before;
}

bool GzipLineReader::next(std::string_view &line)
{
    for (;;) {
        const std::size_t end = m_text.find('\n', m_lineStart);
        if (end != std::string::npos) {
            line = std::string_view(m_text).substr(m_lineStart, end - m_lineStart);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            m_lineStart = end + 1;
            return true;
        }
        // Tested before each fill, so the buffer holds at most 64 MiB of unfinished line plus the
        // 4 MiB of one fill.
        if (m_text.size() - m_lineStart > maximumLineBytes) {
            m_error = "a line longer than " + std::to_string(maximumLineBytes) + " bytes";
            return false;
        }
        if (!fill())
            break;
    }
    // The last line may lack its line end.
    if (m_error.empty() && m_lineStart < m_text.size()) {
        // After an error the remainder is a torn line, so it is withheld.
        line = std::string_view(m_text).substr(m_lineStart);
        m_lineStart = m_text.size();
        return true;
    }
    return false;
}
