#include "ui/ChainListModel.h"

#include "chain/ArticleRecord.h"
#include "ui/CellFormat.h"

ChainListModel::ChainListModel(ChainListKind kind, QObject *parent) : ListViewModel(parent), m_kind(kind)
{
    setColumns(columnTitles(kind));
}

QStringList ChainListModel::columnTitles(ChainListKind kind)
{
    const QString first = kind == ChainListKind::Citing ? QStringLiteral("Cites") : QStringLiteral("Cited By");
    return {first,
            QStringLiteral("Cited"),
            QStringLiteral("Author"),
            QStringLiteral("Year"),
            QStringLiteral("Title"),
            QStringLiteral("Source"),
            QStringLiteral("PK"),
            QStringLiteral("GI")};
}

bool ChainListModel::lists(ChainListKind kind, const ArticleRecord &record)
{
    switch (kind) {
    case ChainListKind::Cited:
        return record.CitedByPearls.Linked && !record.Suppressed;
    case ChainListKind::Pearl:
        return record.IsPearl;
    case ChainListKind::Citing:
        return record.CitesPearls.Linked && !record.Suppressed;
    }
    return false;
}

bool ChainListModel::greys(ChainListKind kind, const ArticleRecord &record)
{
    return kind != ChainListKind::Pearl && record.IsPearl;
}

void ChainListModel::fillCells(ChainListKind kind, qint32 chainIndex, const ArticleRecord &record,
                               std::span<QString> cells)
{
    const qint16 links = kind == ChainListKind::Citing ? record.CitesPearls.LinkCount
                                                        : record.CitedByPearls.LinkCount;
    cells[0] = PaddedNumber(links, 3);
    cells[1] = PaddedNumber(record.CitationCount, 4);
    cells[2] = record.FirstAuthor;
    cells[3] = record.Year;
    cells[4] = record.Title;
    cells[5] = record.SourceName;
    cells[6] = record.PK;
    cells[7] = QString::number(chainIndex);
}

qint32 ChainListModel::chainIndexAt(int row) const
{
    return cellText(row, GIColumn).toInt();
}
