/*
 * Writes finished log lines to a C stream and prepares text that may go into them. The two static
 * helpers touch no shared state, while write guards the stream with one mutex. It puts out the
 * bytes it is given, so a request target has to pass through maskedTarget before it becomes part
 * of a line.
 */
#include "substitute/http/RequestLog.h"

#include "substitute/http/QueryParameters.h"

#include <chrono>
#include <ctime>

RequestLog::RequestLog(std::FILE *stream)
    : m_stream(stream)
{
}

void RequestLog::write(const std::string &line)
{
    // Held over the text, its newline and the flush, so that two threads cannot mix their lines.
    std::lock_guard lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), m_stream);
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
}

std::string RequestLog::maskedTarget(std::string_view target, std::size_t maxLength)
{
    // Masking works on the whole target and the cut comes later, so shortening cannot split a key
    // before it is recognised.
    std::string masked;
    const std::size_t question = target.find('?');
    masked.append(target.substr(0, question));
    if (question != std::string_view::npos) {
        masked.push_back('?');
        std::string_view query = target.substr(question + 1);
        bool first = true;
        while (true) {
            const std::size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            if (!first)
                masked.push_back('&');
            first = false;
            const std::size_t equals = pair.find('=');
            // Decoded only for the comparison: App%49d=x is recognised as AppId and logged as
            // App%49d=***.
            const std::string key = QueryParameters::percentDecode(pair.substr(0, equals));
            if (equals != std::string_view::npos && QueryParameters::keysEqual(key, "AppId")) {
                masked.append(pair.substr(0, equals));
                masked.append("=***");
            } else {
                masked.append(pair);
            }
            if (amp == std::string_view::npos)
                break;
            query = query.substr(amp + 1);
        }
    }
    std::string out;
    for (char c : masked) {
        // Tested before each character goes out, so an escape of four characters is never cut in
        // half.
        if (out.size() >= maxLength) {
            out.append("...");
            break;
        }
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E || b == '"' || b == '\\') {
            static const char hex[] = "0123456789ABCDEF";
            out.append("\\x");
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string RequestLog::timestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // gmtime_r fills the caller's own tm; gmtime would share one between threads.
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(millis));
    return text;
}
