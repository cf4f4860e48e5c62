/*
 * Counts running calls and queues the end times of finished ones, oldest first, both under one
 * mutex. A Slot waits in acquire until the two together are below the rate; its destructor moves
 * the call from the count to the queue.
 */
#include "substitute/openalex/RequestPacer.h"

#include <algorithm>

RequestPacer::RequestPacer(int perSecond)
    : m_perSecond(std::max(1, perSecond))
{
}

void RequestPacer::setRate(int perSecond)
{
    {
        std::lock_guard lock(m_mutex);
        m_perSecond = std::max(1, perSecond);
    }
    m_changed.notify_all();
}

void RequestPacer::forgetOld(Clock::time_point now)
{
    while (!m_ended.empty() && now - m_ended.front() >= kWindow)
        m_ended.pop_front();
}

void RequestPacer::acquire()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        const auto now = Clock::now();
        forgetOld(now);
        if (m_running + int(m_ended.size()) < m_perSecond)
            break;
        // At a rate of 10, 7 running and 3 recently ended calls leave no place; the oldest end
        // time then bounds the wait.
        if (m_ended.empty())
            m_changed.wait(lock); // all places taken by running calls
        else
            m_changed.wait_until(lock, m_ended.front() + kWindow);
    }
    ++m_running;
}

void RequestPacer::release()
{
    {
        std::lock_guard lock(m_mutex);
        --m_running;
        m_ended.push_back(Clock::now());
    }
    m_changed.notify_all();
}

RequestPacer::Slot::Slot(RequestPacer &pacer)
    : m_pacer(pacer)
{
    m_pacer.acquire();
}

RequestPacer::Slot::~Slot()
{
    m_pacer.release();
}
