#pragma once

#include "ui/ListViewModel.h"

#include <span>

struct ArticleRecord;

// Which of the chain's three lists a model shows.
enum class ChainListKind { Cited, Pearl, Citing };

// The rows of one of the chain lists (cited, pearls, citing): one row per
// article that the list's condition admits, in ascending chain index, with
// the chain index in the last column ("GI").
class ChainListModel : public ListViewModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 8;
    static constexpr int GIColumn = 7;

    explicit ChainListModel(ChainListKind kind, QObject *parent = nullptr);

    ChainListKind kind() const { return m_kind; }
    static QStringList columnTitles(ChainListKind kind);

    // Whether the list shows the article, and whether its row is greyed (a
    // pearl that is also listed as cited or citing).
    static bool lists(ChainListKind kind, const ArticleRecord &record);
    static bool greys(ChainListKind kind, const ArticleRecord &record);

    // Writes the eight cell texts of an article's row.
    static void fillCells(ChainListKind kind, qint32 chainIndex, const ArticleRecord &record,
                          std::span<QString> cells);

    // The chain index a row stands for, read back from its "GI" cell.
    qint32 chainIndexAt(int row) const;

private:
    ChainListKind m_kind;
};
