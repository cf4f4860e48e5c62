#pragma once

#include "substitute/sqlite/SqliteDatabase.h"

#include <array>
#include <cstdint>
#include <string>

// Inserts rows of integers many at a time: one INSERT with a VALUES list of
// kRows rows runs for every kRows rows added, so the statement's start (its
// cursor opened and moved to the place of the first row) is paid once per
// batch instead of once per row. For bulk loads of narrow tables.
template<int kColumns>
class SqliteRowBatch
{
public:
    static constexpr int kRows = 200;

    // `insert` is the statement up to its VALUES: "INSERT INTO link(citing, cited)".
    SqliteRowBatch(SqliteDatabase &db, std::string insert)
        : m_db(db)
        , m_insert(std::move(insert))
        , m_full(db.prepare(statementFor(kRows)))
    {
    }
    // Rows still held are not inserted: call finish(), or discard() them.
    ~SqliteRowBatch() = default;
    SqliteRowBatch(const SqliteRowBatch &) = delete;
    SqliteRowBatch &operator=(const SqliteRowBatch &) = delete;

    void add(const std::array<std::int64_t, kColumns> &row)
    {
        m_rows[std::size_t(m_count++)] = row;
        if (m_count == kRows)
            flush(m_full);
    }

    // Inserts the rows still held.
    void finish()
    {
        if (!m_count)
            return;
        SqliteStatement rest = m_db.prepare(statementFor(m_count));
        flush(rest);
    }

    // Forgets the rows still held, as when their transaction is rolled back.
    void discard() { m_count = 0; }

private:
    std::string statementFor(int rows) const
    {
        std::string sql = m_insert + " VALUES";
        int parameter = 1;
        for (int r = 0; r < rows; ++r) {
            sql += r ? ",(" : "(";
            for (int c = 0; c < kColumns; ++c)
                sql += (c ? ",?" : "?") + std::to_string(parameter++);
            sql += ')';
        }
        return sql;
    }

    void flush(SqliteStatement &statement)
    {
        int parameter = 1;
        for (int r = 0; r < m_count; ++r) {
            for (const std::int64_t value : m_rows[std::size_t(r)])
                statement.bind(parameter++, value);
        }
        statement.run();
        m_count = 0;
    }

    SqliteDatabase &m_db;
    std::string m_insert;
    SqliteStatement m_full;
    std::array<std::array<std::int64_t, kColumns>, kRows> m_rows{};
    int m_count = 0;
};
