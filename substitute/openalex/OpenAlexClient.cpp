/*
 * Sends single GET requests through libcurl and hands back status, headers and body, or the kind
 * of failure, in a Reply. Each get borrows a curl handle from a shared pool, or makes one, sets it
 * up afresh, and returns it only after a complete exchange, so later calls can reuse its
 * connections. While a transfer runs, onHeader and onBody fill the Reply through a Transfer on the
 * caller's stack. The mutex guards only the pool and is not held during a transfer, so several
 * threads can have requests under way at once.
 */
#include "substitute/openalex/OpenAlexClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <mutex>

namespace
{
struct Transfer
{
    OpenAlexClient::Reply *reply;
    std::size_t maximumBytes;
    bool tooLarge = false;
};

// The bytes come here already decompressed, so the cap holds for what is kept in memory and not
// just for what crossed the network. The test comes before the append, so the body never grows
// past the cap.
std::size_t onBody(char *data, std::size_t size, std::size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const std::size_t bytes = size * count;
    if (transfer->reply->body.size() + bytes > transfer->maximumBytes) {
        transfer->tooLarge = true;
        return 0; // makes libcurl stop with CURLE_WRITE_ERROR
    }
    transfer->reply->body.append(data, bytes);
    return bytes;
}

// libcurl calls this once for each header line, the status line included. Names are lowered so
// that lookups need one spelling, and the line end is cut off with the blanks: "Retry-After: 5" is
// kept as "retry-after" with the value "5".
std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    const std::size_t colon = line.find(':');
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->reply->headers.clear(); // a new response (after 100 Continue)
    } else if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        transfer->reply->headers[name] = std::string(value);
    }
    return bytes;
}

// libcurl's global set-up must come before the first handle, and must run once however many
// clients are made or threads make them.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

std::optional<std::string> OpenAlexClient::Reply::header(const std::string &lowerName) const
{
    const auto it = headers.find(lowerName);
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> OpenAlexClient::Reply::integerHeader(const std::string &lowerName) const
{
    const auto text = header(lowerName);
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc())
        return std::nullopt;
    // "1.5" counts as 1; anything after a number is ignored.
    (void)end;
    return value;
}

std::optional<std::int64_t> OpenAlexClient::Reply::retryAfterSeconds() const
{
    const auto text = header("retry-after");
    if (!text)
        return std::nullopt;
    // A leading digit means a number of seconds. Anything else is read as a date, and one already
    // past gives 0 and not a negative wait.
    if (!text->empty() && std::isdigit(static_cast<unsigned char>(text->front())))
        return integerHeader("retry-after");
    const time_t when = curl_getdate(text->c_str(), nullptr);
    if (when < 0)
        return std::nullopt;
    return std::max<std::int64_t>(0, std::int64_t(when - std::time(nullptr)));
}

OpenAlexClient::OpenAlexClient(Options options)
    : m_options(std::move(options))
{
    initialiseCurlOnce();
    // Paths begin with "/", so a slash left at the end of the base would be doubled.
    while (!m_options.baseUrl.empty() && m_options.baseUrl.back() == '/')
        m_options.baseUrl.pop_back();
    if (!m_options.apiKey.empty())
        m_authorization = "Authorization: Bearer " + m_options.apiKey;
}

// Only idle handles are known here; one still borrowed by a running get would not be freed, so
// every get must have ended before this.
OpenAlexClient::~OpenAlexClient()
{
    for (void *handle : m_idleHandles)
        curl_easy_cleanup(static_cast<CURL *>(handle));
}

// The pool has no limit of its own: it grows to as many handles as were in use at the same time.
void *OpenAlexClient::borrowHandle()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idleHandles.empty()) {
            void *handle = m_idleHandles.back();
            m_idleHandles.pop_back();
            return handle;
        }
    }
    return curl_easy_init();
}

void OpenAlexClient::returnHandle(void *handle)
{
    std::lock_guard lock(m_mutex);
    m_idleHandles.push_back(handle);
}

OpenAlexClient::Reply OpenAlexClient::get(const std::string &pathAndQuery)
{
    Reply reply;
    CURL *curl = static_cast<CURL *>(borrowHandle());
    if (!curl) {
        reply.failure = Reply::Failure::Network;
        reply.failureText = "libcurl could not start a request";
        return reply;
    }
    Transfer transfer{&reply, m_options.maximumBytes};
    const std::string url = m_options.baseUrl + pathAndQuery;
    curl_slist *headers = curl_slist_append(nullptr, "Accept: application/json");
    if (!m_authorization.empty())
        headers = curl_slist_append(headers, m_authorization.c_str());

    // An idle handle still points at the header list and the Transfer of its last call, both gone
    // by now; the reset drops those pointers before anything can use them.
    curl_easy_reset(curl); // keeps the handle's live connections
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "QuarlenSearch mas-substitute bridge");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl can decode
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_options.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeout.count()));
    // Keeps libcurl from using signals for its time limits, which would not be sound in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_options.maximumBytes));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The list must live until the transfer is over, since libcurl does not copy it.
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        // Stopping in onBody looks like any other write error to libcurl, so the flag is what
        // tells an answer that was too large from a network failure.
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            reply.failure = Reply::Failure::TooLarge;
        else if (code == CURLE_OPERATION_TIMEDOUT)
            reply.failure = Reply::Failure::Timeout;
        else
            reply.failure = Reply::Failure::Network;
        reply.failureText = curl_easy_strerror(code);
        reply.body.clear(); // never half an answer
        // A handle whose transfer broke may hold a connection in an unknown state.
        curl_easy_cleanup(curl);
        return reply;
    }
    returnHandle(curl);
    return reply;
}

// Works byte by byte, so a UTF-8 letter of two bytes becomes two escapes. A blank (0x20) becomes
// "%20": the high four bits pick "2", the low four "0".
std::string OpenAlexClient::encode(std::string_view text, std::string_view keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '~' || keep.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    return out;
}
