#pragma once

#include "substitute/openalex/OpenAlexClient.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// What OpenAlex lets this bridge spend: the daily credits its X-RateLimit-*
// headers report, and a stop after a 429 (or when the credits are gone)
// until Retry-After or the reset, during which nothing is sent and answers
// come from the cache. Thread-safe.
class UpstreamBudget
{
public:
    using Clock = std::chrono::steady_clock;

    // Credits per request kind, as OpenAlex prices them.
    static constexpr int kSingleWorkCost = 0;
    static constexpr int kListCost = 1;
    static constexpr int kSearchCost = 10;

    // True when a request of this cost may be sent now.
    bool allows(int cost) const;
    bool stopped() const;
    // Reads the budget headers of an answer; a 429 stops the calls.
    void note(const OpenAlexClient::Reply &reply);

    // The per-second cap OpenAlex applies to a budget of this size.
    static int capForDailyLimit(std::int64_t dailyLimit);
    // "9990 of 10000 credits left", "credits left unknown", with the stop if any.
    std::string describe() const;

private:
    bool stoppedLocked(Clock::time_point now) const;

    mutable std::mutex m_mutex;
    std::optional<std::int64_t> m_remaining;
    std::optional<std::int64_t> m_limit;
    std::optional<Clock::time_point> m_stoppedUntil;
    std::optional<Clock::time_point> m_resetAt;
};
