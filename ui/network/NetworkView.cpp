/*
 * Turns wheel, mouse and tool tip events over a graphics scene into zooming, panning, tips and
 * article signals. Presses, right-button releases and tips share one hit test, discAt, which asks
 * the scene's NetworkNodesItem for the disc under a viewport position. Index 0 stands for no
 * article, so mouse events that hit none go on to QGraphicsView, which does the panning.
 */
#include "ui/network/NetworkView.h"

#include "ui/network/NetworkNodesItem.h"

#include <QHelpEvent>
#include <QToolTip>

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr double kWheelStepFactor = 1.15;
constexpr double kSmallestScale = 0.02;
constexpr double kLargestScale = 20.0;

} // namespace

NetworkView::NetworkView(QWidget *parent)
    : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("NetworkView"));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHint(QPainter::Antialiasing);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setBackgroundBrush(Qt::white);
}

void NetworkView::fitToView()
{
    if (!scene())
        return;
    const QRectF bounds = scene()->itemsBoundingRect();
    if (bounds.isEmpty())
        return;
    fitInView(bounds.adjusted(-20, -20, 20, 20), Qt::KeepAspectRatio);
    // A picture of a single pearl would otherwise fill the view with one disc.
    if (transform().m11() > 2.0)
        setTransform(QTransform::fromScale(2.0, 2.0));
}

void NetworkView::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch reports 120, so a finer device sending 60 makes half a step and zooms by
    // about 1.07.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->ignore();
        return;
    }
    const double factor = std::pow(kWheelStepFactor, steps);
    // A step that would leave the range is dropped whole, not clamped: at scale 19 one notch in
    // would give 21.85, so the scale stays 19.
    const double scale = transform().m11() * factor;
    if (scale >= kSmallestScale && scale <= kLargestScale)
        QGraphicsView::scale(factor, factor);
    event->accept();
}

qint32 NetworkView::articleAt(const QPoint &viewPos) const
{
    const NetworkNodesItem::Disc *disc = discAt(viewPos);
    return disc ? disc->chainIndex : 0;
}

const NetworkNodesItem::Disc *NetworkView::discAt(const QPoint &viewPos) const
{
    for (QGraphicsItem *item : items(viewPos)) {
        // The type check is what makes the static_cast below valid.
        if (item->type() != NetworkNodesItem::Type)
            continue;
        const auto *nodes = static_cast<const NetworkNodesItem *>(item);
        // A few pixels of slack, so a small disc far out is still easy to hit.
        const double slack = 3.0 / std::max(0.01, transform().m11());
        // The slack is in scene units: at scale 0.5 three pixels become 6, and the 0.01 floor caps
        // it at 300.
        const int disc = nodes->discAt(nodes->mapFromScene(mapToScene(viewPos)), slack);
        if (disc >= 0)
            return &nodes->discs()[disc];
    }
    return nullptr;
}

void NetworkView::setToolTips(QHash<qint32, QString> toolTips)
{
    m_toolTips = std::move(toolTips);
}

bool NetworkView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const NetworkNodesItem::Disc *disc = discAt(help->pos());
        // An article without an entry yields an empty text, which makes showText hide the tip.
        if (disc)
            QToolTip::showText(help->globalPos(), m_toolTips.value(disc->chainIndex), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QGraphicsView::viewportEvent(event);
}

void NetworkView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Returning before the base class keeps a press on an article from starting a hand drag.
        if (const qint32 index = articleAt(event->position().toPoint())) {
            event->accept();
            emit articleClicked(index);
            return;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void NetworkView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (const qint32 index = articleAt(event->position().toPoint())) {
            event->accept();
            emit articleMenuRequested(index, event->globalPosition().toPoint());
            return;
        }
    }
    // Left releases must get here, since the base class ends the hand drag on them.
    QGraphicsView::mouseReleaseEvent(event);
}
