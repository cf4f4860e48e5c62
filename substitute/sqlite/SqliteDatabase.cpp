/*
 * Wraps SQLite connections and prepared statements, and turns failures to open, execute, prepare,
 * bind or step into SqliteError. A statement from prepare() gets its values through the bind
 * functions, is stepped with step() or run(), and hands out the current row through the column
 * readers. It must be reset before it is bound again: run() does this itself, a caller of step()
 * uses reset(). Parameters are counted from 1, columns from 0.
 */
#include "substitute/sqlite/SqliteDatabase.h"

namespace
{
// A file name as an SQLite URI: an absolute name gets an empty authority,
// and the characters that a URI's path gives a meaning of their own are
// escaped.
std::string uriOf(const std::string &path)
{
    std::string uri = path.empty() || path.front() != '/' ? "file:" : "file://";
    for (const char c : path) {
        // The percent sign is escaped too, or a name holding "%20" would be read as a blank. '#'
        // is 0x23, so its two halves give "%23".
        if (c == '%' || c == '?' || c == '#') {
            static const char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[static_cast<unsigned char>(c) >> 4];
            uri += hex[static_cast<unsigned char>(c) & 15];
        } else {
            uri += c;
        }
    }
    return uri;
}

// Must be called before another call on the connection replaces its error message. Since it never
// returns, step() can end with it.
[[noreturn]] void fail(sqlite3 *db, std::string_view what)
{
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
} // namespace

SqliteDatabase::SqliteDatabase(const std::string &path, Mode mode)
{
    // SQLite then does no locking of its own for this connection, so two threads must not use it
    // at the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Immutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = uriOf(path) + "?immutable=1";
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    if (sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and has to be
        // closed here because the destructor does not run for a constructor that throws. The text
        // is copied before the close frees it.
        const std::string message = std::string("cannot open ") + path + ": "
                                    + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    if (mode != Mode::Create)
        execute("PRAGMA query_only = ON");
}

SqliteDatabase::~SqliteDatabase()
{
    // Statements may outlive this object: close_v2 puts off freeing the connection until the last
    // of them is finalized.
    sqlite3_close_v2(m_db);
}

void SqliteDatabase::execute(std::string_view sql)
{
    char *error = nullptr;
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise, hence the copy.
    // Several statements separated by semicolons run in turn up to the first that fails; rows are
    // thrown away.
    if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = std::string(sql.substr(0, 60)) + ": " + (error ? error : "");
        sqlite3_free(error);
        throw SqliteError(message);
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql)
{
    return SqliteStatement(m_db, sql);
}

SqliteStatement::SqliteStatement(sqlite3 *db, std::string_view sql)
{
    // Only the first statement in the text is compiled. The persistent flag tells SQLite that the
    // statement will be kept and reused.
    if (sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &m_statement, nullptr)
        != SQLITE_OK)
        fail(db, sql.substr(0, 60));
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_statement(other.m_statement)
{
    // Finalizing a null statement does nothing, so the emptied object can still be destroyed.
    other.m_statement = nullptr;
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = other.m_statement;
        other.m_statement = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement &SqliteStatement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        fail(sqlite3_db_handle(m_statement), "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, std::string_view text)
{
    // SQLite copies the text before the call returns, so the caller's buffer may go at once. A
    // view with a null data pointer binds NULL, not an empty text.
    return bindText(index, text, SQLITE_TRANSIENT);
}

SqliteStatement &SqliteStatement::bindStatic(int index, std::string_view text)
{
    return bindText(index, text, SQLITE_STATIC);
}

SqliteStatement &SqliteStatement::bindText(int index, std::string_view text, void (*lifetime)(void *))
{
    if (sqlite3_bind_text64(m_statement, index, text.data(), text.size(), lifetime, SQLITE_UTF8) != SQLITE_OK)
        fail(sqlite3_db_handle(m_statement), "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        fail(sqlite3_db_handle(m_statement), "bind");
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(sqlite3_db_handle(m_statement), "step");
}

void SqliteStatement::reset()
{
    // The return value only repeats the error of the last step, which step() has already thrown.
    // Clearing sets every parameter to NULL, so no value carries over into the next use.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void SqliteStatement::run()
{
    while (step()) {
    }
    // Bindings stay in place here, unlike in reset(): a parameter not bound anew keeps its value
    // in the next run.
    sqlite3_reset(m_statement);
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::string_view SqliteStatement::text(int column) const
{
    // The text is fetched before its length, so that the length is that of the UTF-8 form. The
    // view is good only until the next step, reset or conversion of this column.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!data)
        return {};
    return {data, std::size_t(sqlite3_column_bytes(m_statement, column))};
}

std::string_view SqliteStatement::bytes(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    if (!data)
        return {};
    return {data, std::size_t(sqlite3_column_bytes(m_statement, column))};
}

bool SqliteStatement::isNull(int column) const
{
    // Tells NULL from a stored 0 or empty text, which integer() and text() cannot. Ask before
    // reading the column, as a conversion leaves the reported type undefined.
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}
