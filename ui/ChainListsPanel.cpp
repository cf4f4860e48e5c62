/*
 * Lays out the three chain lists side by side, each with a status line below, and puts a retrieval
 * notice over each of the outer two. The table kPlaces drives construction, columns and status
 * texts, while models, views and labels sit in arrays where one list has the same position in
 * each. Data enters through rebuild(), which fills the models from the chain; user actions leave
 * as signals that carry the kind of list they came from.
 */
#include "ui/ChainListsPanel.h"

#include "chain/MASCitationChain.h"
#include "ui/ControlLook.h"
#include "ui/DetailListView.h"
#include "ui/NoticePanel.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using ControlLook::namedFont;
using ControlLook::setBackground;

namespace {

const QColor kLightOrange(255, 224, 192);
const QColor kOrange(255, 192, 128);

struct ListPlace
{
    ChainListKind kind;
    const char *listName;
    QRect listPlace;
    QColor background;
    const char *statusName;
    QRect statusPlace;
    // Put straight after the row count, hence the space it starts with.
    const char *statusText;
};

// Places are x, y, width and height in pixels. The lists end at 8 + 321 = 329, and the status
// lines start just below, at 331.
const std::array<ListPlace, 3> kPlaces = {{
    {ChainListKind::Cited, "CitedList", {8, 8, 409, 321}, kLightOrange, "CitedStatus", {16, 331, 385, 17},
     " articles cited by pearl articles"},
    {ChainListKind::Pearl, "PearlList", {432, 8, 417, 321}, kOrange, "PearlStatus", {440, 331, 393, 17},
     " items in the pearl list"},
    {ChainListKind::Citing, "CitingList", {864, 8, 409, 321}, kLightOrange, "CitingStatus", {864, 331, 393, 17},
     " articles citing pearl articles"},
}};

NoticePanel *makeNotice(const char *text, const char *frameName, const char *labelName, const QRect &place,
                        QWidget *parent)
{
    auto *panel = new NoticePanel(QString::fromLatin1(text), QString::fromLatin1(labelName), parent);
    panel->setObjectName(QString::fromLatin1(frameName));
    panel->setGeometry(place);
    return panel;
}

} // namespace

ChainListsPanel::ChainListsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"ChainListsPanel"_s);
    for (const ListPlace &place : kPlaces) {
        const int i = index(place.kind);
        m_rows[i] = new ChainListModel(place.kind, this);

        auto *list = new DetailListView(m_rows[i], this);
        list->setObjectName(QString::fromLatin1(place.listName));
        list->setGeometry(place.listPlace);
        list->setFont(namedFont("Arial Narrow", 8.25));
        setBackground(list, QPalette::Base, place.background);
        m_lists[i] = list;

        auto *status = new QLabel(this);
        status->setObjectName(QString::fromLatin1(place.statusName));
        status->setGeometry(place.statusPlace);
        status->setFont(namedFont("Arial", 8.25));
        m_status[i] = status;

        // Captured by value, so the signals of each list keep reporting their own kind after the
        // loop.
        const ChainListKind kind = place.kind;
        connect(list, &DetailListView::rowClicked, this, [this, kind](int row) { Q_EMIT rowClicked(kind, row); });
        connect(list, &DetailListView::mouseButtonReleased, this,
                [this, kind](Qt::MouseButton button, const QPoint &globalPos) {
                    Q_EMIT mouseButtonReleased(kind, button, globalPos);
                });
    }
    connect(list(ChainListKind::Pearl), &DetailListView::focusLost, this, &ChainListsPanel::pearlListLostFocus);

    m_retrievingCited = makeNotice("Retrieving cited articles...", "MessageFrame2", "CitedListMessage",
                                   {64, 80, 297, 49}, this);
    m_retrievingCiting = makeNotice("Retrieving citing articles...", "MessageFrame3", "CitingListMessage",
                                    {920, 80, 297, 49}, this);
    // Both cancel buttons lead to the same signal, which does not say which notice was clicked.
    for (NoticePanel *notice : {m_retrievingCited, m_retrievingCiting}) {
        notice->addCancelButton();
        connect(notice, &NoticePanel::cancelClicked, this, &ChainListsPanel::cancelRequested);
        // The notices overlap the lists, so they have to be on top to be seen and clicked.
        notice->raise();
    }

    // The lists' own right edge is the panel's width; the status lines are lower.
    setFixedSize(1280, 352);
}

// All three lists get the same widths. The pearl list is given no sort here, unlike the other two.
void ChainListsPanel::setUpColumns(const QList<int> &widths)
{
    for (const ListPlace &place : kPlaces)
        list(place.kind)->setColumns(ChainListModel::columnTitles(place.kind), widths);
    // The articles linked to the most pearls first, the point of pearl growing.
    list(ChainListKind::Cited)->setSort(0, 1);
    list(ChainListKind::Citing)->setSort(0, 1);
}

void ChainListsPanel::rebuild(const MASCitationChain &chain)
{
    // All models enter their reset before the pass, since each record is offered to all of them.
    for (ChainListModel *rows : m_rows)
        rows->beginRebuild();

    // One pass in ascending chain index; an article may get a row in two or
    // three lists.
    const qint32 size = chain.IndexSize();
    // Chain indexes run from 1 up to and including the size; an empty chain skips the loop and
    // leaves the lists empty.
    for (qint32 i = 1; i <= size; ++i) {
        const ArticleRecord record = chain.GetRecord(i);
        for (ChainListModel *rows : m_rows)
            rows->appendIfListed(i, record);
    }

    for (ChainListModel *rows : m_rows)
        rows->endRebuild();

    // Done after the resets have ended, so the counts are those of the new rows: 12 pearls give
    // "12 items in the pearl list".
    for (const ListPlace &place : kPlaces) {
        const int i = index(place.kind);
        m_status[i]->setText(QString::number(m_rows[i]->rowCount()) + QString::fromLatin1(place.statusText));
    }
}

void ChainListsPanel::setListsEnabled(bool enabled)
{
    for (DetailListView *shown : m_lists)
        shown->setEnabled(enabled);
}

// Changes the notice alone; whether the list beneath it can be used is set separately by
// setListsEnabled().
void ChainListsPanel::setRetrievingCitedShown(bool shown)
{
    m_retrievingCited->setVisible(shown);
}

void ChainListsPanel::setRetrievingCitingShown(bool shown)
{
    m_retrievingCiting->setVisible(shown);
}
