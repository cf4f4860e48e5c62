#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One GET against the OpenAlex API, through libcurl: it honours the proxy
// variables (http_proxy, https_proxy, no_proxy) that institutions set, keeps
// connections alive between calls, accepts compressed answers, gives every
// request a time limit and refuses answers above a size cap. Redirects are
// not followed: a merged or looked-up work answers with one, and the caller
// must see where it points. The API key travels in the Authorization header,
// never in a URL, so URLs can be logged as they are. Thread-safe.
class OpenAlexClient
{
public:
    struct Options
    {
        std::string baseUrl = "https://api.openalex.org";
        std::string apiKey; // empty: keyless
        std::chrono::milliseconds timeout{20000};
        std::chrono::milliseconds connectTimeout{10000};
        std::size_t maximumBytes = 32 * 1024 * 1024;
    };

    struct Reply
    {
        enum class Failure { None, Timeout, Network, TooLarge };
        Failure failure = Failure::None;
        long status = 0;
        std::string body;
        std::string failureText; // libcurl's words when the exchange failed
        // Lower-case header names; the last value of each.
        std::map<std::string, std::string> headers;

        std::optional<std::string> header(const std::string &lowerName) const;
        std::optional<std::int64_t> integerHeader(const std::string &lowerName) const;
        // Retry-After as seconds from now: a number, or an HTTP date.
        std::optional<std::int64_t> retryAfterSeconds() const;
    };

    explicit OpenAlexClient(Options options);
    ~OpenAlexClient();
    OpenAlexClient(const OpenAlexClient &) = delete;
    OpenAlexClient &operator=(const OpenAlexClient &) = delete;

    bool hasKey() const { return !m_options.apiKey.empty(); }

    // pathAndQuery starts with "/" and is already percent-encoded.
    Reply get(const std::string &pathAndQuery);

    // Percent-encodes everything but unreserved characters and those in keep.
    static std::string encode(std::string_view text, std::string_view keep = {});

private:
    void *borrowHandle();
    void returnHandle(void *handle);

    Options m_options;
    std::string m_authorization;
    std::mutex m_mutex;
    std::vector<void *> m_idleHandles; // CURL*, each with its own live connections
};
