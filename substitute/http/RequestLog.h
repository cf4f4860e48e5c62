#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

// One line per request on a stream (standard error), written whole so that
// lines of concurrent requests do not interleave.
class RequestLog
{
public:
    explicit RequestLog(std::FILE *stream);
    void write(const std::string &line);

    // The request target as it may be logged: the value of every AppId key,
    // however it is spelt or escaped, replaced by "***"; bytes outside
    // printable ASCII as \xNN; cut to maxLength.
    static std::string maskedTarget(std::string_view target, std::size_t maxLength = 400);

    // "2024-05-01T12:00:00.123Z".
    static std::string timestamp();

private:
    std::FILE *m_stream;
    std::mutex m_mutex;
};
