#pragma once

// Helpers shared by the main window's tests: chains built without the
// network, and mouse clicks on list rows and headers.

#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "support/TestSettings.h"
#include "ui/ChainListModel.h"
#include "ui/DetailListView.h"
#include "ui/ListSortProxy.h"
#include "ui/TextListModel.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTest>

namespace UiTest {

inline void isolateSettings()
{
    isolateTestSettings();
}

struct Article
{
    QString PK;
    QString Title;
    QString FirstAuthor;
    QString Year;
    qint32 CitationCount = 0;
    QString SourceName;
};

inline qint32 add(MASCitationChain &chain, const Article &article)
{
    ArticleRecord record;
    record.PK = article.PK;
    record.Title = article.Title;
    record.FirstAuthor = article.FirstAuthor;
    record.Year = article.Year;
    record.CitationCount = article.CitationCount;
    record.SourceName = article.SourceName;
    return ChainBuilder::append(chain, record);
}

// Plain articles until the chain holds lastIndex records, so the next one
// added gets a chosen chain index.
inline void addUpTo(MASCitationChain &chain, qint32 lastIndex)
{
    while (chain.Count() < lastIndex) {
        const qint32 next = chain.Count() + 1;
        Article article;
        article.PK = QString::number(1000 + next);
        article.Title = QStringLiteral("Article %1").arg(next);
        add(chain, article);
    }
}

// The row of the model that shows a chain index, -1 for none.
inline int rowOf(const ChainListModel &rows, qint32 chainIndex)
{
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.chainIndexAt(row) == chainIndex)
            return row;
    }
    return -1;
}

inline QList<qint32> boldIndexes(const ChainListModel &rows)
{
    QList<qint32> indexes;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.isBold(row))
            indexes.append(rows.chainIndexAt(row));
    }
    return indexes;
}

// The texts of one column (0-based) as the view shows them, top to bottom.
inline QStringList shownColumn(const DetailListView *list, int column)
{
    QStringList texts;
    const QAbstractItemModel *shown = list->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        texts.append(shown->index(row, column).data().toString());
    return texts;
}

inline void clickRow(DetailListView *list, int modelRow, Qt::MouseButton button = Qt::LeftButton)
{
    const QModelIndex index = list->viewIndex(modelRow, 2);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), button, {}, list->visualRect(index).center());
}

// column 1 for the first
inline void clickHeader(DetailListView *list, int column)
{
    QHeaderView *head = list->header();
    const int section = column - 1;
    const QPoint pos(head->sectionViewportPosition(section) + head->sectionSize(section) / 2, head->height() / 2);
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, pos);
}

} // namespace UiTest
