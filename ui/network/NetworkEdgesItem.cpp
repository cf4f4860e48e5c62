#include "ui/network/NetworkEdgesItem.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

namespace {

constexpr double kArrowLength = 7.0;
// Arrowheads shorter than this on screen are left out.
constexpr double kSmallestArrowPixels = 4.0;
constexpr double kSmoothLinesFrom = 0.5;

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

void NetworkEdgesItem::paintEdges(QPainter *painter, const QList<Edge> &edges, double levelOfDetail)
{
    QList<QLineF> lines;
    QList<QPolygonF> arrows;
    const bool withArrows = levelOfDetail * kArrowLength >= kSmallestArrowPixels;
    lines.reserve(edges.size());
    for (const Edge &edge : edges) {
        QLineF line(edge.from, edge.to);
        const double length = line.length();
        if (length > edge.toRadius)
            line.setLength(length - edge.toRadius);
        lines.append(line);
        if (withArrows && length > edge.toRadius + kArrowLength) {
            const double angle = qDegreesToRadians(line.angle());
            const QPointF tip = line.p2();
            const QPointF back(-std::cos(angle) * kArrowLength, std::sin(angle) * kArrowLength);
            const QPointF side(std::sin(angle) * kArrowLength * 0.4, std::cos(angle) * kArrowLength * 0.4);
            arrows.append(QPolygonF({tip, tip + back + side, tip + back - side}));
        }
    }
    painter->drawLines(lines);
    if (arrows.isEmpty())
        return;
    const QPen linePen = painter->pen();
    painter->setPen(Qt::NoPen);
    for (const QPolygonF &arrow : arrows)
        painter->drawPolygon(arrow);
    painter->setPen(linePen);
}

void NetworkEdgesItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // A hairline (width 0) is drawn by the raster engine's fast line path; a
    // wider pen goes through the stroker, many times slower for 10,000 lines.
    painter->setPen(QPen(QColor(150, 150, 150), 0));
    painter->setBrush(QColor(120, 120, 120));
    const double levelOfDetail = option->levelOfDetailFromTransform(painter->worldTransform());
    // Far out, thousands of lines cross one another and smoothing them shows
    // nothing but costs a good part of the frame.
    if (levelOfDetail < kSmoothLinesFrom)
        painter->setRenderHint(QPainter::Antialiasing, false);
    paintEdges(painter, m_edges, levelOfDetail);
}
