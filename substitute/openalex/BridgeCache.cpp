/*
 * Keeps works, result lists, merges and page cursors in one SQLite file, so that they outlast the
 * process. The constructor refuses a file with a foreign schema number and otherwise creates the
 * tables that are missing. Later lookups and stores share one connection, and each public one
 * takes the same mutex for its whole length. Stores run in a WriteTransaction, so a failure leaves
 * the old rows in place. A missing row is returned as nullopt; stored times are handed back, not
 * judged here.
 */
#include "substitute/openalex/BridgeCache.h"

#include <charconv>

namespace
{
constexpr int kSchemaVersion = 1;

std::string joinIds(const std::vector<std::int64_t> &ids)
{
    std::string text;
    for (const std::int64_t id : ids) {
        if (!text.empty())
            text.push_back(',');
        text.append(std::to_string(id));
    }
    return text;
}

// The reverse of joinIds and meant for its output: "12,7,30" becomes 12, 7, 30 in that order, and
// an empty text an empty list.
std::vector<std::int64_t> splitIds(std::string_view text)
{
    std::vector<std::int64_t> ids;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        std::int64_t id = 0;
        std::from_chars(part.data(), part.data() + part.size(), id);
        ids.push_back(id);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return ids;
}

// One write transaction; rolled back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(SqliteDatabase &db)
        : m_db(db)
    {
        // IMMEDIATE takes the write lock at once. A plain BEGIN would take it at the first write,
        // where a transaction that has already read can fail without waiting.
        m_db.execute("BEGIN IMMEDIATE");
    }
    ~WriteTransaction()
    {
        if (!m_done) {
            // A destructor must not throw, least of all while another exception is on its way, so
            // a failed rollback is swallowed.
            try {
                m_db.execute("ROLLBACK");
            } catch (const SqliteError &) {
            }
        }
    }
    void commit()
    {
        m_db.execute("COMMIT");
        // Set only after COMMIT has succeeded; if it throws, the destructor still rolls back.
        m_done = true;
    }

private:
    SqliteDatabase &m_db;
    bool m_done = false;
};
} // namespace

BridgeCache::BridgeCache(const std::string &path)
    : m_db(path, SqliteDatabase::Mode::Create)
{
    // Another bridge on the same file may hold the write lock for a moment.
    sqlite3_busy_timeout(m_db.handle(), 10000);
    // Checked before anything is set: a file refused is left as it was.
    auto version = m_db.prepare("PRAGMA user_version");
    // SQLite gives 0 for a file whose number was never set, so a new file passes the test below.
    version.step();
    const std::int64_t found = version.integer(0);
    // Ends the read; the journal mode cannot be switched to WAL while a statement is still open on
    // the connection.
    version.reset();
    if (found != 0 && found != kSchemaVersion)
        throw SqliteError(path + " is not a cache of this version of the bridge (remove it to start afresh)");
    // Both settings stand before the transaction because SQLite does not let them change inside
    // one.
    m_db.execute("PRAGMA journal_mode = WAL");
    m_db.execute("PRAGMA synchronous = NORMAL");
    WriteTransaction transaction(m_db);
    m_db.execute("CREATE TABLE IF NOT EXISTS work(id INTEGER PRIMARY KEY, publication TEXT NOT NULL,"
                 " citation_count INTEGER NOT NULL, reference_count INTEGER NOT NULL,"
                 " fetched_at INTEGER NOT NULL)");
    m_db.execute("CREATE TABLE IF NOT EXISTS list(request TEXT PRIMARY KEY, total INTEGER NOT NULL,"
                 " ids TEXT NOT NULL, fetched_at INTEGER NOT NULL)");
    m_db.execute("CREATE TABLE IF NOT EXISTS merge(id INTEGER PRIMARY KEY, into_id INTEGER NOT NULL,"
                 " fetched_at INTEGER NOT NULL)");
    m_db.execute("CREATE TABLE IF NOT EXISTS cursor(request TEXT NOT NULL, block INTEGER NOT NULL,"
                 " cursor TEXT NOT NULL, fetched_at INTEGER NOT NULL, PRIMARY KEY(request, block))");
    // Written in the same transaction as the tables, so the number never appears on a file that
    // lacks them.
    m_db.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    transaction.commit();
}

std::int64_t BridgeCache::now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<BridgeCache::Work> BridgeCache::work(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    auto select = m_db.prepare(
        "SELECT publication, citation_count, reference_count, fetched_at FROM work WHERE id = ?1");
    select.bind(1, id);
    if (!select.step())
        return std::nullopt;
    return Work{std::string(select.text(0)), select.integer(1), select.integer(2), select.integer(3)};
}

std::optional<BridgeCache::List> BridgeCache::list(const std::string &request)
{
    std::lock_guard lock(m_mutex);
    auto select = m_db.prepare("SELECT total, ids, fetched_at FROM list WHERE request = ?1");
    select.bind(1, request);
    if (!select.step())
        return std::nullopt;
    return List{select.integer(0), splitIds(select.text(1)), select.integer(2)};
}

// All or nothing: one unknown ID gives nullopt for the whole call. Otherwise the texts match ids
// in order and number, with repeated IDs repeated, and an empty list gives an empty vector.
std::optional<std::vector<std::string>> BridgeCache::publications(const std::vector<std::int64_t> &ids)
{
    std::lock_guard lock(m_mutex);
    auto select = m_db.prepare("SELECT publication FROM work WHERE id = ?1");
    std::vector<std::string> texts;
    texts.reserve(ids.size());
    for (const std::int64_t id : ids) {
        select.bind(1, id);
        if (!select.step())
            return std::nullopt;
        texts.emplace_back(select.text(0));
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        select.reset();
    }
    return texts;
}

// Takes neither the lock nor a transaction; storeList holds both when it calls. A row with the
// same ID is replaced as a whole.
void BridgeCache::putWork(std::int64_t id, const Work &work)
{
    auto insert = m_db.prepare("INSERT OR REPLACE INTO work(id, publication, citation_count, reference_count,"
                               " fetched_at) VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, id).bind(2, work.publication).bind(3, work.citationCount).bind(4, work.referenceCount);
    insert.bind(5, work.fetchedAt);
    insert.run();
}

void BridgeCache::storeList(const std::string &request, const List &list, const std::vector<StoredWork> &works)
{
    std::lock_guard lock(m_mutex);
    // Works and list are committed together, so a stored list does not appear without the works
    // passed with it. Declared after the lock, the transaction also ends before the lock is
    // released.
    WriteTransaction transaction(m_db);
    for (const StoredWork &stored : works)
        putWork(stored.id, stored.work);
    auto insert = m_db.prepare(
        "INSERT OR REPLACE INTO list(request, total, ids, fetched_at) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, request).bind(2, list.total).bind(3, joinIds(list.ids)).bind(4, list.fetchedAt);
    insert.run();
    transaction.commit();
}

// Gives the direct target only: with 5 merged into 6 and 6 into 7, asking for 5 returns 6.
std::optional<std::int64_t> BridgeCache::mergedInto(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    auto select = m_db.prepare("SELECT into_id FROM merge WHERE id = ?1");
    select.bind(1, id);
    if (!select.step())
        return std::nullopt;
    return select.integer(0);
}

void BridgeCache::storeMerge(std::int64_t id, std::int64_t into)
{
    std::lock_guard lock(m_mutex);
    WriteTransaction transaction(m_db);
    auto insert = m_db.prepare("INSERT OR REPLACE INTO merge(id, into_id, fetched_at) VALUES(?1, ?2, ?3)");
    insert.bind(1, id).bind(2, into).bind(3, now());
    insert.run();
    transaction.commit();
}

std::optional<std::string> BridgeCache::cursor(const std::string &request, std::int64_t block)
{
    std::lock_guard lock(m_mutex);
    auto select = m_db.prepare("SELECT cursor FROM cursor WHERE request = ?1 AND block = ?2");
    select.bind(1, request).bind(2, block);
    if (!select.step())
        return std::nullopt;
    return std::string(select.text(0));
}

// The request and block together are the key, so storing the same block again replaces its cursor
// and time and leaves the other blocks alone.
void BridgeCache::storeCursor(const std::string &request, std::int64_t block, const std::string &cursor)
{
    std::lock_guard lock(m_mutex);
    WriteTransaction transaction(m_db);
    auto insert = m_db.prepare(
        "INSERT OR REPLACE INTO cursor(request, block, cursor, fetched_at) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, request).bind(2, block).bind(3, cursor).bind(4, now());
    insert.run();
    transaction.commit();
}
