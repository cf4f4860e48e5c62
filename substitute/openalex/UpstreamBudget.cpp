/*
 * Records credits and stops from the replies given to note, and lets allows decide from them under
 * one mutex. A stop refuses every cost, even zero; otherwise the last reported credits decide
 * until their reset time passes. An unknown figure allows the call.
 */
#include "substitute/openalex/UpstreamBudget.h"

namespace
{
// A 429 without any hint of when to come back.
constexpr std::chrono::seconds kDefaultStop{60};
} // namespace

// The caller must already hold m_mutex, which is not recursive and so must not be locked here.
bool UpstreamBudget::stoppedLocked(Clock::time_point now) const
{
    return m_stoppedUntil && now < *m_stoppedUntil;
}

bool UpstreamBudget::allows(int cost) const
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    if (stoppedLocked(now))
        return false;
    // After the reset the old figure no longer holds.
    if (m_resetAt && now >= *m_resetAt)
        return true;
    return !m_remaining || *m_remaining >= cost;
}

bool UpstreamBudget::stopped() const
{
    std::lock_guard lock(m_mutex);
    return stoppedLocked(Clock::now());
}

void UpstreamBudget::note(const OpenAlexClient::Reply &reply)
{
    // A failed call changes neither the figures nor a running stop.
    if (reply.failure != OpenAlexClient::Reply::Failure::None)
        return;
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    if (const auto limit = reply.integerHeader("x-ratelimit-limit"))
        m_limit = limit;
    const auto reset = reply.integerHeader("x-ratelimit-reset");
    if (reset)
        m_resetAt = now + std::chrono::seconds(*reset);
    if (const auto remaining = reply.integerHeader("x-ratelimit-remaining"))
        m_remaining = remaining;
    if (reply.status == 429) {
        std::chrono::seconds wait = kDefaultStop;
        if (const auto retryAfter = reply.retryAfterSeconds())
            wait = std::chrono::seconds(*retryAfter);
        else if (reset)
            wait = std::chrono::seconds(*reset);
        // Replaces an earlier stop, even by a shorter one. Retry-After wins over the reset header,
        // and kDefaultStop applies when the reply has neither.
        m_stoppedUntil = now + wait;
        // Retry-After says when to ask again, whatever the credits read.
        m_remaining.reset();
        m_resetAt.reset();
    } else if (m_remaining && *m_remaining <= 0 && reset) {
        // Needs the reset from this same reply; without it no new stop is set, and zero credits
        // still let a cost of 0 through in allows.
        m_stoppedUntil = now + std::chrono::seconds(*reset);
    }
}

int UpstreamBudget::capForDailyLimit(std::int64_t dailyLimit)
{
    if (dailyLimit <= 1000)
        return 10;
    if (dailyLimit <= 10000)
        return 30;
    return 50;
}

std::string UpstreamBudget::describe() const
{
    std::lock_guard lock(m_mutex);
    std::string text;
    if (m_remaining && m_limit)
        text = std::to_string(*m_remaining) + " of " + std::to_string(*m_limit) + " credits left";
    else if (m_remaining)
        text = std::to_string(*m_remaining) + " credits left";
    else
        text = "credits left unknown";
    const auto now = Clock::now();
    if (stoppedLocked(now)) {
        // The cast drops the fraction, so 1 is added below: 59.4 s left reads as 60, and 0.4 s as
        // 1.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*m_stoppedUntil - now).count();
        text += ", calls stopped for " + std::to_string(seconds + 1) + " s";
    }
    return text;
}
