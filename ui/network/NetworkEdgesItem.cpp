#include "ui/network/NetworkEdgesItem.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

namespace {

constexpr double kArrowLength = 7.0;
// Arrowheads shorter than this on screen are left out.
constexpr double kSmallestArrowPixels = 4.0;

} // namespace

NetworkEdgesItem::NetworkEdgesItem(QList<Edge> edges)
    : m_edges(std::move(edges))
{
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(0);
    for (const Edge &edge : m_edges)
        m_bounds |= QRectF(edge.from, edge.to).normalized();
    m_bounds.adjust(-kArrowLength, -kArrowLength, kArrowLength, kArrowLength);
}

void NetworkEdgesItem::setHighlightedNode(int node)
{
    for (Edge &edge : m_edges)
        edge.highlighted = node >= 0 && (edge.fromNode == node || edge.toNode == node);
    update();
}

void NetworkEdgesItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    QList<QLineF> plain;
    QList<QLineF> highlighted;
    QList<QPolygonF> arrows;
    const double scale = option->levelOfDetailFromTransform(painter->worldTransform());
    const bool withArrows = scale * kArrowLength >= kSmallestArrowPixels;
    plain.reserve(m_edges.size());
    for (const Edge &edge : m_edges) {
        QLineF line(edge.from, edge.to);
        const double length = line.length();
        if (length > edge.toRadius)
            line.setLength(length - edge.toRadius);
        (edge.highlighted ? highlighted : plain).append(line);
        if (withArrows && length > edge.toRadius + kArrowLength) {
            const double angle = qDegreesToRadians(line.angle());
            const QPointF tip = line.p2();
            const QPointF back(-std::cos(angle) * kArrowLength, std::sin(angle) * kArrowLength);
            const QPointF side(std::sin(angle) * kArrowLength * 0.4, std::cos(angle) * kArrowLength * 0.4);
            arrows.append(QPolygonF({tip, tip + back + side, tip + back - side}));
        }
    }
    QPen pen(QColor(150, 150, 150));
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawLines(plain);
    if (!highlighted.isEmpty()) {
        pen.setColor(QColor(40, 40, 40));
        pen.setWidthF(2.0);
        painter->setPen(pen);
        painter->drawLines(highlighted);
    }
    if (!arrows.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(120, 120, 120));
        for (const QPolygonF &arrow : arrows)
            painter->drawPolygon(arrow);
    }
}
