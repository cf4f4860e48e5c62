/*
 * Bodies sit in a list ordered by last use, with a hash index from request key to list node; both
 * change together with the byte total, under one mutex. A find moves its entry to the front, and a
 * store drops entries from the back until the total fits.
 */
#include "substitute/corpus/AnswerCache.h"

AnswerCache::AnswerCache(std::size_t byteBudget)
    : m_budget(byteBudget)
{
}

AnswerCache::Body AnswerCache::find(const std::string &key)
{
    if (m_budget == 0)
        return nullptr;
    std::lock_guard lock(m_mutex);
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    // Relinking moves no data, so the iterator kept in m_index stays valid.
    m_recent.splice(m_recent.begin(), m_recent, found->second);
    return found->second->body;
}

void AnswerCache::store(const std::string &key, Body body)
{
    const std::size_t size = body->body.size() + key.size();
    if (m_budget == 0 || size > m_budget / 4)
        return; // one answer must not push out most of the others
    std::lock_guard lock(m_mutex);
    if (m_index.count(key))
        return;
    m_recent.push_front({key, std::move(body)});
    m_index.emplace(key, m_recent.begin());
    m_bytes += size;
    while (m_bytes > m_budget && !m_recent.empty())
        dropOldest();
}

std::size_t AnswerCache::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void AnswerCache::dropOldest()
{
    // This reference points into the node, so pop_back must come last.
    const Entry &oldest = m_recent.back();
    m_bytes -= oldest.body->body.size() + oldest.key.size();
    m_index.erase(oldest.key);
    m_recent.pop_back();
}
