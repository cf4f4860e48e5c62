#pragma once

#include "ui/network/NetworkNodesItem.h"

#include <QGraphicsView>
#include <QHash>

// The view of the picture: the wheel zooms about the mouse, dragging the
// background pans, and a press on an article is reported as an article click
// (a right-button release over one as a menu request), as the lists do.
class NetworkView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit NetworkView(QWidget *parent = nullptr);

    void fitToView();
    // The whole summary line of each article, shown when the mouse rests on it.
    void setToolTips(QHash<qint32, QString> toolTips);
    QString toolTipOf(qint32 chainIndex) const { return m_toolTips.value(chainIndex); }

signals:
    void articleClicked(qint32 chainIndex);
    void articleMenuRequested(qint32 chainIndex, const QPoint &globalPos);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    qint32 articleAt(const QPoint &viewPos) const;
    const NetworkNodesItem::Disc *discAt(const QPoint &viewPos) const;

    QHash<qint32, QString> m_toolTips;
};
