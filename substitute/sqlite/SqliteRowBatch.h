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

    // `into` names the table and its columns: "link(citing, cited)".
    SqliteRowBatch(SqliteDatabase &db, std::string into)
        : m_db(db)
        , m_into(std::move(into))
        , m_full(db.prepare(statementFor(kRows)))
    {
    }
    // The rows still held are not inserted: call finish().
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

private:
    std::string statementFor(int rows) const
    {
        std::string sql = "INSERT INTO " + m_into + " VALUES";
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
    std::string m_into;
    SqliteStatement m_full;
    std::array<std::array<std::int64_t, kColumns>, kRows> m_rows{};
    int m_count = 0;
};
