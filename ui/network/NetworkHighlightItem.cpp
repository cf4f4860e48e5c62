/*
 * Draws one article's disc and links over the picture from copies of their geometry.
 * setSelection() and clearSelection() swap the data together with the cached bounds that
 * boundingRect() returns, and paint() draws nothing while no disc is set. Both announce the
 * geometry change before touching the bounds, because the scene still needs the old rectangle to
 * find and erase the item.
 */
#include "ui/network/NetworkHighlightItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

NetworkHighlightItem::NetworkHighlightItem()
{
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(2);
}

void NetworkHighlightItem::setSelection(const NetworkNodesItem::Disc &disc, QList<NetworkEdgesItem::Edge> edges)
{
    prepareGeometryChange();
    m_disc = disc;
    m_edges = std::move(edges);
    // The box must cover what paint() draws: radius 9 at the origin gives x from -89 to 89 and y
    // from -19 to 29.
    m_bounds = QRectF(disc.centre, disc.centre).adjusted(-disc.radius, -disc.radius, disc.radius, disc.radius);
    m_bounds.adjust(-80, -10, 80, 20); // the label and the outline
    // An edge may run right to left or upwards; normalized() makes its width and height positive
    // before the union.
    for (const NetworkEdgesItem::Edge &edge : m_edges)
        m_bounds |= QRectF(edge.from, edge.to).normalized().adjusted(-10, -10, 10, 10);
    update();
}

void NetworkHighlightItem::clearSelection()
{
    prepareGeometryChange();
    m_disc.reset();
    m_edges.clear();
    m_bounds = {};
    update();
}

void NetworkHighlightItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_disc)
        return;
    const double levelOfDetail = option->levelOfDetailFromTransform(painter->worldTransform());
    // Translucent, so a pearl with hundreds of links shows them as a fan,
    // not a black blot over its neighbours.
    const QColor edgeColour(176, 72, 0, 110);
    QPen edgePen(edgeColour, 1.5);
    edgePen.setCosmetic(true);
    painter->setPen(edgePen);
    painter->setBrush(edgeColour);
    NetworkEdgesItem::paintEdges(painter, m_edges, levelOfDetail);
    QPen outline(Qt::black, 3.0);
    outline.setCosmetic(true);
    painter->setPen(outline);
    painter->setBrush(NetworkNodesItem::fillColour(m_disc->kind));
    NetworkNodesItem::paintDisc(painter, *m_disc, levelOfDetail, true);
}
