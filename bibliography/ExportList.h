#pragma once

#include "chain/ArticleRecord.h"

#include <QList>
#include <QStringList>

// One row of a list as the list exports write it: the cells the list shows,
// the article behind them, and the number of pearls the row is linked to in
// the list's direction (0 where a list has no links, as the search list).
struct ExportRow
{
    QStringList cells;
    ArticleRecord record;
    qint32 linkedPearls = 0;
};

// A list as the window shows it: its column titles and its rows in order.
struct ExportList
{
    QStringList columns;
    QList<ExportRow> rows;

    // The rows linked to at least minLinked pearls, in order; all rows for 0.
    QList<ExportRow> rowsLinkedToAtLeast(qint32 minLinked) const;
};
