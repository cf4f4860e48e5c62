// The "Network" tab: a click on an article there is a row click in the list
// that shows it, a right-click pops up the Article menu as over that list,
// and the picture is saved as SVG or PNG.

#include "ui/FormMain.h"

#include "chain/MASCitationChain.h"
#include "ui/ChainListsPanel.h"
#include "ui/DetailListView.h"
#include "ui/network/NetworkPanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTabWidget>

namespace {

// The list whose row click a click on this article in the picture is: the
// pearl list for a pearl, else the list of the direction it is linked in
// (the cited list when both).
ChainListKind listShowing(const ArticleRecord &record)
{
    if (record.IsPearl)
        return ChainListKind::Pearl;
    return record.CitedByPearls.Linked ? ChainListKind::Cited : ChainListKind::Citing;
}

} // namespace

bool FormMain::selectListRowOf(qint32 chainIndex, ChainListKind &kind, int &row)
{
    kind = listShowing(m_chain->GetRecord(chainIndex));
    ChainListModel &listRows = rows(kind);
    for (row = 0; row < listRows.rowCount(); ++row) {
        if (listRows.chainIndexAt(row) != chainIndex)
            continue;
        // The highlighted row is always the one the commands act on.
        DetailListView *view = list(kind);
        view->selectionModel()->setCurrentIndex(view->viewIndex(row),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(view->viewIndex(row));
        return true;
    }
    return false;
}

void FormMain::networkArticleClicked(qint32 chainIndex)
{
    ChainListKind kind;
    int row;
    if (!selectListRowOf(chainIndex, kind, row))
        return;
    chainListRowClicked(kind, row);
    // The summary is shown and the Article menu set; the user stays with the picture.
    m_ssTab1->setCurrentWidget(m_network);
}

void FormMain::networkArticleMenuRequested(qint32 chainIndex, const QPoint &globalPos)
{
    networkArticleClicked(chainIndex);
    if (m_selectedIndex != chainIndex)
        return;
    ChainList_MouseUp(listShowing(m_chain->GetRecord(chainIndex)), Qt::RightButton, globalPos);
}

void FormMain::saveNetworkPicture()
{
    if (!m_pictureReq) {
        m_pictureReq = new QFileDialog(this);
        m_pictureReq->setObjectName(QStringLiteral("PictureReq"));
        m_pictureReq->setWindowTitle(QStringLiteral("Save Network Picture"));
        m_pictureReq->setNameFilters({QStringLiteral("SVG picture (*.svg)"), QStringLiteral("PNG picture (*.png)")});
        m_pictureReq->setDefaultSuffix(QStringLiteral("svg"));
    }
    const QString chosen = m_desktop->chooseFile(*m_pictureReq, Desktop::FileMode::Save,
                                                 QStringLiteral("citation-network.svg"));
    if (chosen.isEmpty())
        return;
    QString fileName = chosen;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != u"png" && suffix != u"svg")
        fileName += QStringLiteral(".svg");
    const bool saved = suffix == u"png" ? m_network->exportPng(fileName) : m_network->exportSvg(fileName);
    if (!saved) {
        showMessage(QStringLiteral("The picture could not be saved to %1.").arg(QFileInfo(fileName).fileName()),
                    QString(), Icon::Error, Buttons::Ok);
    }
}
