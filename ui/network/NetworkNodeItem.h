#pragma once

#include "ui/network/ChainNetwork.h"

#include <QGraphicsItem>

// One article of the picture: a disc whose area grows with the pearls it is
// linked to, in its list's colour, with a short title under it once the view
// is close enough to read it.
class NetworkNodeItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };

    explicit NetworkNodeItem(const ChainNetwork::Node &node);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    qint32 chainIndex() const { return m_chainIndex; }
    ChainNetwork::NodeKind kind() const { return m_kind; }
    double radius() const { return m_radius; }

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    static QColor fillColour(ChainNetwork::NodeKind kind);
    static double radiusFor(int linkCount, ChainNetwork::NodeKind kind);

private:
    qint32 m_chainIndex;
    ChainNetwork::NodeKind m_kind;
    double m_radius;
    QString m_label;
    bool m_highlighted = false;
};
