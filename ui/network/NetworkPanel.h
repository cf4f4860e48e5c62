#pragma once

#include "ui/network/ChainNetwork.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPointF>
#include <QThreadPool>
#include <QWidget>
#include <memory>

class MASCitationChain;
class NetworkEdgesItem;
class NetworkHighlightItem;
class NetworkNodesItem;
class NetworkView;
class QGraphicsScene;
class QLabel;
class QPushButton;
class QSpinBox;

// The "Network" tab: the pearls and the articles linked to at least k pearls
// as a citation network, with k, fit-to-view, a fresh layout and the export
// beside it. It reads the chain only on the user-interface thread, when told
// the chain changed (and only while it is shown); the layout runs in a worker
// thread on a copy of the nodes and edges, and a layout that the chain has
// overtaken meanwhile is thrown away.
class NetworkPanel : public QWidget
{
    Q_OBJECT

public:
    explicit NetworkPanel(QWidget *parent = nullptr);
    ~NetworkPanel() override;

    // The chain the picture follows; it must outlive the panel.
    void setChain(const MASCitationChain *chain);
    // The chain changed: the picture follows it, keeping the place of every
    // article that stays.
    void chainChanged();

    // The article selected in a list or in the picture (0 for none).
    void setSelectedArticle(qint32 chainIndex);
    qint32 selectedArticle() const { return m_selected; }
    // The article drawn highlighted: the selected one when it is in the picture.
    qint32 highlightedArticle() const;

    // The threshold k; a value set here or by the user stays until the user
    // changes it, otherwise each change of the chain picks a readable one.
    int minLinks() const;
    void setMinLinks(int minLinks);

    // True while a layout is being computed for the latest chain.
    bool layoutPending() const;
    // What is drawn now.
    const ChainNetwork &network() const { return m_shown; }
    QPointF positionOf(qint32 chainIndex) const;
    NetworkView *view() const { return m_view; }

    bool exportSvg(const QString &fileName) const;
    bool exportPng(const QString &fileName) const;

signals:
    void articleClicked(qint32 chainIndex);
    void articleMenuRequested(qint32 chainIndex, const QPoint &globalPos);
    // The user asked to save the picture; the window asks for the file.
    void exportRequested();
    // A layout was put on screen.
    void pictureUpdated();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct LayoutResult
    {
        quint64 generation = 0;
        QList<QPointF> positions;
        double scale = 0;
    };

    void rebuild(bool keepPositions);
    void showLayout();
    void drawPicture(const QList<QPointF> &positions);
    void updateStatus();
    void renderTo(QPainter &painter, const QRectF &target) const;
    QRectF pictureBounds() const;

    const MASCitationChain *m_chain = nullptr;
    bool m_userChoseMinLinks = false;
    bool m_outdated = false;
    qint32 m_selected = 0;

    ChainNetwork m_shown;
    ChainNetwork m_pending;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0;
    // The scale of the layout on screen, which a layout keeping its nodes reuses.
    double m_layoutScale = 0;
    // Where each article was drawn, with its ID: after a new Pearl List the
    // same chain index names another article.
    QHash<qint32, std::pair<QString, QPointF>> m_placed;

    QThreadPool m_layoutThread;
    QFutureWatcher<LayoutResult> m_layoutWatcher;

    QSpinBox *m_minLinksBox = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_fitButton = nullptr;
    QPushButton *m_relayoutButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QGraphicsScene *m_scene = nullptr;
    NetworkView *m_view = nullptr;
    NetworkEdgesItem *m_edgesItem = nullptr;
    NetworkNodesItem *m_nodesItem = nullptr;
    NetworkHighlightItem *m_highlightItem = nullptr;
    // Where each drawn article's disc is in m_nodesItem's list.
    QHash<qint32, int> m_discOf;
};
