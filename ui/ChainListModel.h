#pragma once

#include "ui/ListViewModel.h"

struct ArticleRecord;

// Which of the chain's three lists a model shows.
enum class ChainListKind { Cited, Pearl, Citing };

// What a chain list keeps of one article: the fields its eight columns show.
// The texts are shared with the chain's records, the counts are formatted
// only when shown or compared, so a rebuild of many rows allocates little.
struct ChainRow
{
    qint32 index = 0;     // chain index ("GI")
    qint32 links = 0;     // linked pearls in the list's direction ("Cited By" / "Cites")
    qint32 citations = 0; // "Cited"
    QString firstAuthor;
    QString year;
    QString title;
    QString sourceName;
    QString PK;

    static ChainRow of(ChainListKind kind, qint32 index, const ArticleRecord &record);
};

// One of the chain lists (cited, pearls, citing): one row per article that
// the list's condition admits, in ascending chain index, with the chain
// index in the last column ("GI").
class ChainListModel : public ListViewModel
{
    Q_OBJECT

public:
    static constexpr int kColumnCount = 8;
    static constexpr int kGIColumn = 7;

    explicit ChainListModel(ChainListKind kind, QObject *parent = nullptr);

    ChainListKind kind() const { return m_kind; }
    static QStringList columnTitles(ChainListKind kind);

    // Whether the list shows the article, and whether its row is greyed.
    static bool lists(ChainListKind kind, const ArticleRecord &record);
    static bool greys(ChainListKind kind, const ArticleRecord &record);

    // A rebuild: throws all rows away, then takes the articles the list
    // shows, in ascending chain index, greying pearls listed as cited or
    // citing. The model is in a reset from begin to end, so nothing may ask
    // the views anything in between. The rows' storage is reused, which
    // spares a large list fresh memory on every rebuild.
    void beginRebuild();
    void appendIfListed(qint32 index, const ArticleRecord &record);
    void endRebuild();

    static QString cellText(const ChainRow &row, int column);
    QString cellText(int row, int column) const override;
    QList<int> sortedRows(int column, bool descending) const override;

    // The chain index a row stands for, the value of its "GI" cell.
    qint32 chainIndexAt(int row) const { return m_rows[row].index; }
    const ChainRow &rowAt(int row) const { return m_rows[row]; }

protected:
    void clearRowData() override;

private:
    ChainListKind m_kind;
    QList<ChainRow> m_rows;
};
