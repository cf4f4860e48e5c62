#pragma once

#include "ui/network/ChainNetwork.h"

#include <QGraphicsItem>
#include <QList>

// Every article of the picture in one item: a disc whose area grows with the
// pearls it is linked to, in its list's colour, with a short title under it
// once the view is close enough to read it. One item, not one per article:
// at full view QGraphicsView's cost per item, not the drawing, is what would
// make a picture of thousands slow.
class NetworkNodesItem : public QGraphicsItem
{
public:
    struct Disc
    {
        qint32 chainIndex = 0;
        ChainNetwork::NodeKind kind = ChainNetwork::NodeKind::Cited;
        QPointF centre;
        double radius = 0;
        QString label;
    };

    enum { Type = UserType + 1 };

    explicit NetworkNodesItem(QList<Disc> discs);

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const QList<Disc> &discs() const { return m_discs; }
    // The disc under a point, pearls first as they are drawn on top; -1 for none.
    int discAt(const QPointF &point, double slack = 0) const;

    static QColor fillColour(ChainNetwork::NodeKind kind);
    static QColor outlineColour() { return {96, 64, 32}; }
    static double radiusFor(int linkCount, ChainNetwork::NodeKind kind);
    // Draws one disc with its label as the picture does.
    static void paintDisc(QPainter *painter, const Disc &disc, double levelOfDetail, bool bold);

private:
    QList<Disc> m_discs; // pearls last, so they are drawn over the others
    QRectF m_bounds;
};
