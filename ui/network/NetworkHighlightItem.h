#pragma once

#include "ui/network/NetworkEdgesItem.h"
#include "ui/network/NetworkNodesItem.h"

#include <QGraphicsItem>
#include <optional>

// The selected article drawn over the picture: its disc outlined, its label
// bold and its edges dark. Kept apart from the picture's large items so that
// a new selection repaints this alone.
class NetworkHighlightItem : public QGraphicsItem
{
public:
    NetworkHighlightItem();

    void setSelection(const NetworkNodesItem::Disc &disc, QList<NetworkEdgesItem::Edge> edges);
    void clearSelection();
    // The chain index of the article drawn, 0 for none.
    qint32 chainIndex() const { return m_disc ? m_disc->chainIndex : 0; }

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    std::optional<NetworkNodesItem::Disc> m_disc;
    QList<NetworkEdgesItem::Edge> m_edges;
    QRectF m_bounds;
};
