#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A failed SQLite call, with SQLite's own message.
class SqliteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SqliteStatement;

// Owns one SQLite connection. Not shared between threads: the service gives
// every worker thread its own.
class SqliteDatabase
{
public:
    // Immutable: read-only, and the file is taken not to change while it is
    // open (the import writes a new file and renames it into place), so that
    // reads take no file locks and make no change checks.
    enum class Mode { ReadOnly, Immutable, Create };

    SqliteDatabase(const std::string &path, Mode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql);
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// Short-lived RAII wrapper around sqlite3_stmt; values are always bound, never
// spliced into the SQL text. Owned by the caller; the connection is shared.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, std::string_view sql);
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    ~SqliteStatement();

    SqliteStatement &bind(int index, std::int64_t value);
    SqliteStatement &bind(int index, std::string_view text);
    // Binds text without copying it: it must stay unchanged until the
    // statement has run or is bound anew.
    SqliteStatement &bindStatic(int index, std::string_view text);
    SqliteStatement &bindNull(int index);

    // Steps once; true while a row is available.
    bool step();
    // Makes the statement ready for new bindings.
    void reset();
    // Steps through a statement that returns no rows.
    void run();

    std::int64_t integer(int column) const;
    std::string_view text(int column) const;
    // A text's bytes as they are stored: unlike text(), never copied to add
    // a terminating NUL.
    std::string_view bytes(int column) const;
    bool isNull(int column) const;

private:
    // lifetime: SQLite's destructor argument, SQLITE_TRANSIENT or SQLITE_STATIC.
    SqliteStatement &bindText(int index, std::string_view text, void (*lifetime)(void *));

    sqlite3_stmt *m_statement = nullptr;
};
