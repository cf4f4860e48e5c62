#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QLineF>

// Every edge of the picture in one item: thousands of separate line items
// would each cost a place in the scene's index and a paint call. An edge runs
// from the citing article's disc to the cited one's, with an arrowhead there
// once the view is close enough to see it.
class NetworkEdgesItem : public QGraphicsItem
{
public:
    struct Edge
    {
        QPointF from;
        QPointF to;
        double toRadius = 0;
    };

    explicit NetworkEdgesItem(QList<Edge> edges);

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Draws edges with their arrowheads in the painter's pen and brush.
    static void paintEdges(QPainter *painter, const QList<Edge> &edges, double levelOfDetail);

private:
    QList<Edge> m_edges;
    QRectF m_bounds;
};
