#include "ui/network/NetworkNodesItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kLabelPointSize = 7.0;
constexpr double kLabelWidth = 140.0;
constexpr double kLabelHeight = 12.0;
// Labels smaller than this on screen are not drawn: they cannot be read, and
// drawing thousands of them is what makes a full view slow.
constexpr double kSmallestReadablePixels = 6.0;
constexpr double kSmallestOutlinedPixels = 3.0;

bool isPearl(const NetworkNodesItem::Disc &disc)
{
    return disc.kind == ChainNetwork::NodeKind::Pearl;
}

QRectF discBox(const NetworkNodesItem::Disc &disc)
{
    const double width = std::max(2 * disc.radius, kLabelWidth);
    return {disc.centre.x() - width / 2, disc.centre.y() - disc.radius, width, 2 * disc.radius + kLabelHeight + 2};
}

} // namespace

NetworkNodesItem::NetworkNodesItem(QList<Disc> discs)
    : m_discs(std::move(discs))
{
    std::stable_partition(m_discs.begin(), m_discs.end(), [](const Disc &disc) { return !isPearl(disc); });
    for (const Disc &disc : m_discs)
        m_bounds |= discBox(disc);
    m_bounds.adjust(-2, -2, 2, 2);
    setAcceptedMouseButtons(Qt::NoButton); // the view turns clicks into article clicks
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption); // exposedRect: draw only what shows
    setZValue(1);
}

QColor NetworkNodesItem::fillColour(ChainNetwork::NodeKind kind)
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

double NetworkNodesItem::radiusFor(int linkCount, ChainNetwork::NodeKind kind)
{
    // Area in proportion to the linked pearls; pearls a little larger, so a
    // pearl linked to nothing yet is still easy to hit.
    const double base = kind == ChainNetwork::NodeKind::Pearl ? 9.0 : 5.0;
    return base * std::sqrt(double(std::max(1, linkCount)));
}

int NetworkNodesItem::discAt(const QPointF &point, double slack) const
{
    for (qsizetype i = m_discs.size() - 1; i >= 0; --i) {
        const Disc &disc = m_discs[i];
        if (std::hypot(point.x() - disc.centre.x(), point.y() - disc.centre.y()) <= disc.radius + slack)
            return int(i);
    }
    return -1;
}

void NetworkNodesItem::paintDisc(QPainter *painter, const Disc &disc, double levelOfDetail, bool bold)
{
    painter->drawEllipse(disc.centre, disc.radius, disc.radius);
    if (disc.label.isEmpty() || levelOfDetail * kLabelPointSize < kSmallestReadablePixels)
        return;
    const QPen discPen = painter->pen();
    QFont font = painter->font();
    font.setPointSizeF(kLabelPointSize);
    font.setBold(bold || isPearl(disc));
    painter->setFont(font);
    painter->setPen(QColor(32, 32, 32));
    painter->drawText(QRectF(disc.centre.x() - kLabelWidth / 2, disc.centre.y() + disc.radius + 1, kLabelWidth,
                             kLabelHeight),
                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, disc.label);
    painter->setPen(discPen);
}

void NetworkNodesItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const double levelOfDetail = option->levelOfDetailFromTransform(painter->worldTransform());
    // A hairline outline (width 0) takes the raster engine's fast path; far
    // out, a disc of a few pixels shows no outline and is drawn without one.
    const QPen outline(outlineColour(), 0);
    painter->setPen(outline);
    bool outlined = true;
    ChainNetwork::NodeKind brushKind = ChainNetwork::NodeKind::Pearl;
    bool brushSet = false;
    for (const Disc &disc : m_discs) {
        if (!option->exposedRect.intersects(discBox(disc)))
            continue;
        const bool outlineShows = disc.radius * levelOfDetail >= kSmallestOutlinedPixels;
        if (outlineShows != outlined) {
            painter->setPen(outlineShows ? outline : QPen(Qt::NoPen));
            outlined = outlineShows;
        }
        if (!brushSet || disc.kind != brushKind) {
            painter->setBrush(fillColour(disc.kind));
            brushKind = disc.kind;
            brushSet = true;
        }
        paintDisc(painter, disc, levelOfDetail, false);
    }
}
