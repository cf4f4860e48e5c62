#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Finished answer bodies by request, least recently used dropped first once
// their bytes pass the budget. The database does not change while the service
// runs, so a stored answer stays right; a budget of 0 stores nothing.
class AnswerCache
{
public:
    struct Stored
    {
        std::string body;
        std::size_t resultCount = 0;
    };
    using Body = std::shared_ptr<const Stored>;

    explicit AnswerCache(std::size_t byteBudget);

    Body find(const std::string &key);
    void store(const std::string &key, Body body);

    std::size_t bytes() const;

private:
    struct Entry
    {
        std::string key;
        Body body;
    };

    void dropOldest();

    std::size_t m_budget;
    std::size_t m_bytes = 0;
    mutable std::mutex m_mutex;
    std::list<Entry> m_recent; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};
