#include "ui/network/NetworkNodeItem.h"

#include <QFont>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace {

constexpr double kLabelPointSize = 7.0;
constexpr double kLabelWidth = 140.0;
constexpr double kLabelHeight = 12.0;
// Labels smaller than this on screen are not drawn: they cannot be read, and
// drawing thousands of them is what makes a full view slow.
constexpr double kSmallestReadablePixels = 6.0;

} // namespace

NetworkNodeItem::NetworkNodeItem(const ChainNetwork::Node &node)
    : m_chainIndex(node.chainIndex)
    , m_kind(node.kind)
    , m_radius(radiusFor(node.linkCount, node.kind))
    , m_label(node.label)
{
    setToolTip(node.tooltip);
    setAcceptedMouseButtons(Qt::NoButton); // the view turns clicks into article clicks
    setZValue(node.kind == ChainNetwork::NodeKind::Pearl ? 2 : 1);
}

QColor NetworkNodeItem::fillColour(ChainNetwork::NodeKind kind)
{
    switch (kind) {
    case ChainNetwork::NodeKind::Pearl:
        return {255, 192, 128}; // the pearl list's background
    case ChainNetwork::NodeKind::Cited:
        return {255, 224, 192}; // the cited list's background
    case ChainNetwork::NodeKind::Citing:
        return {176, 208, 240};
    case ChainNetwork::NodeKind::CitedAndCiting:
        return {208, 192, 232};
    }
    return Qt::white;
}

double NetworkNodeItem::radiusFor(int linkCount, ChainNetwork::NodeKind kind)
{
    // Area in proportion to the linked pearls; pearls a little larger, so a
    // pearl linked to nothing yet is still easy to hit.
    const double base = kind == ChainNetwork::NodeKind::Pearl ? 9.0 : 5.0;
    return base * std::sqrt(double(std::max(1, linkCount)));
}

QRectF NetworkNodeItem::boundingRect() const
{
    const double width = std::max(2 * m_radius, kLabelWidth) + 4;
    return {-width / 2, -m_radius - 2, width, 2 * m_radius + 4 + kLabelHeight};
}

void NetworkNodeItem::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setZValue(highlighted ? 3 : (m_kind == ChainNetwork::NodeKind::Pearl ? 2 : 1));
    update();
}

void NetworkNodeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    painter->setBrush(fillColour(m_kind));
    QPen outline(m_highlighted ? QColor(0, 0, 0) : QColor(96, 64, 32));
    outline.setWidthF(m_highlighted ? 3.0 : 1.0);
    outline.setCosmetic(true);
    painter->setPen(outline);
    painter->drawEllipse(QRectF(-m_radius, -m_radius, 2 * m_radius, 2 * m_radius));

    const double scale = option->levelOfDetailFromTransform(painter->worldTransform());
    if (m_label.isEmpty() || scale * kLabelPointSize < kSmallestReadablePixels)
        return;
    QFont font = painter->font();
    font.setPointSizeF(kLabelPointSize);
    font.setBold(m_highlighted || m_kind == ChainNetwork::NodeKind::Pearl);
    painter->setFont(font);
    painter->setPen(QColor(32, 32, 32));
    painter->drawText(QRectF(-kLabelWidth / 2, m_radius + 1, kLabelWidth, kLabelHeight),
                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_label);
}
