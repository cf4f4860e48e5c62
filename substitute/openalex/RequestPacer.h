#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// Keeps the calls to OpenAlex below its per-second cap. A call may start only
// while fewer than `perSecond` calls are running or have ended within the
// last second. Counting a call until one second after its answer arrived,
// rather than after it was sent, means that the server, whatever the delays
// on the way, never sees more than `perSecond` requests arrive within one
// second: every request it received in such a window was still running, or
// had ended less than a second before, when the last of them was sent.
class RequestPacer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RequestPacer(int perSecond);
    void setRate(int perSecond);

    // Holds one call's place from construction (which may wait) until it goes.
    class Slot
    {
    public:
        explicit Slot(RequestPacer &pacer);
        ~Slot();
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;

    private:
        RequestPacer &m_pacer;
    };

private:
    void acquire();
    void release();
    void forgetOld(Clock::time_point now);

    static constexpr std::chrono::milliseconds kWindow{1050}; // a second and a margin

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_perSecond;
    int m_running = 0;
    std::deque<Clock::time_point> m_ended;
};
