/*
 * Turns a citation chain into a picture in two stages. rebuild() builds the network on the calling
 * thread and sends a copy to a one-thread pool for its layout; showLayout() then takes the result,
 * makes the pending network the shown one and has drawPicture() replace the scene's items. A
 * generation number ties a result to its request, so an overtaken one is dropped. The positions
 * and scale of the shown picture feed the next layout, which keeps known articles in place. Both
 * exports render the same scene.
 */
#include "ui/network/NetworkPanel.h"

#include "chain/MASCitationChain.h"
#include "ui/network/NetworkEdgesItem.h"
#include "ui/network/NetworkHighlightItem.h"
#include "ui/network/NetworkLayout.h"
#include "ui/network/NetworkNodesItem.h"
#include "ui/network/NetworkView.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// An exported PNG is at most this many pixels on its longer side.
constexpr int kLargestPngSide = 4096;
// In scene units, added on each side by pictureBounds(): a picture of 100 by 60 is exported as 140
// by 100.
constexpr double kPictureMargin = 20.0;

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // In a dialog, an auto-default button would be clicked by Enter, for instance after typing a
    // number in the spin box.
    button->setAutoDefault(false);
    return button;
}

} // namespace

NetworkPanel::NetworkPanel(QWidget *parent)
    : QWidget(parent)
    , m_scene(new QGraphicsScene(this))
    , m_view(new NetworkView(this))
{
    setObjectName(QStringLiteral("NetworkPanel"));
    // igraph's state is not shared between threads: one layout at a time.
    m_layoutThread.setMaxThreadCount(1);

    auto *controls = new QHBoxLayout;
    auto *minLinksLabel = new QLabel(QStringLiteral("Linked to at least"), this);
    m_minLinksBox = new QSpinBox(this);
    m_minLinksBox->setObjectName(QStringLiteral("NetworkMinLinks"));
    // There is no network yet, so 1 is the sole choice; rebuild() raises the maximum once it knows
    // the pearls.
    m_minLinksBox->setRange(1, 1);
    minLinksLabel->setBuddy(m_minLinksBox);
    auto *pearlsLabel = new QLabel(QStringLiteral("pearls"), this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("NetworkStatus"));
    m_fitButton = makeButton(QStringLiteral("Fit"), QStringLiteral("NetworkFit"), this);
    m_relayoutButton = makeButton(QStringLiteral("Lay Out Again"), QStringLiteral("NetworkRelayout"), this);
    m_exportButton = makeButton(QStringLiteral("Export..."), QStringLiteral("NetworkExport"), this);
    controls->addWidget(minLinksLabel);
    controls->addWidget(m_minLinksBox);
    controls->addWidget(pearlsLabel);
    controls->addSpacing(12);
    controls->addWidget(m_status, 1);
    controls->addWidget(m_fitButton);
    controls->addWidget(m_relayoutButton);
    controls->addWidget(m_exportButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);
    m_view->setScene(m_scene);
    m_scene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);

    connect(m_minLinksBox, &QSpinBox::valueChanged, this, [this] {
        if (m_minLinksBox->signalsBlocked())
            return;
        // From here on rebuild() uses the box's value and no longer asks readableMinLinks() for a
        // threshold.
        m_userChoseMinLinks = true;
        rebuild(true);
    });
    connect(m_fitButton, &QPushButton::clicked, m_view, &NetworkView::fitToView);
    connect(m_relayoutButton, &QPushButton::clicked, this, [this] { rebuild(false); });
    connect(m_exportButton, &QPushButton::clicked, this, &NetworkPanel::exportRequested);
    connect(m_view, &NetworkView::articleClicked, this, &NetworkPanel::articleClicked);
    connect(m_view, &NetworkView::articleMenuRequested, this, &NetworkPanel::articleMenuRequested);
    connect(&m_layoutWatcher, &QFutureWatcher<LayoutResult>::finished, this, &NetworkPanel::showLayout);
    updateStatus();
}

NetworkPanel::~NetworkPanel()
{
    // The worker only touches its own copy; wait so it does not outlive us.
    m_layoutWatcher.waitForFinished();
}

// The pointer is kept and read again on later rebuilds, so the chain must stay alive until another
// call replaces it. Changes made inside the chain need a call to chainChanged() to show.
void NetworkPanel::setChain(const MASCitationChain *chain)
{
    m_chain = chain;
    chainChanged();
}

void NetworkPanel::chainChanged()
{
    if (!isVisible()) {
        // Several changes while hidden cost one rebuild, done by showEvent().
        m_outdated = true;
        return;
    }
    rebuild(true);
}

void NetworkPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_outdated)
        rebuild(true);
}

int NetworkPanel::minLinks() const
{
    return m_minLinksBox->value();
}

void NetworkPanel::setMinLinks(int minLinks)
{
    m_userChoseMinLinks = true;
    // A spin box clamps to its maximum: with a maximum of 5, asking for 8 would give 5 unless the
    // maximum is raised first.
    if (m_minLinksBox->maximum() < minLinks)
        m_minLinksBox->setMaximum(minLinks);
    // Setting the value it already has emits no valueChanged, so the rebuild is started by hand.
    // It is still needed, as the threshold may have been automatic until now.
    if (m_minLinksBox->value() == minLinks)
        rebuild(true);
    else
        m_minLinksBox->setValue(minLinks); // rebuilds through valueChanged
}

// True from the moment a change is noted, even while hidden, until the newest layout has been
// drawn.
bool NetworkPanel::layoutPending() const
{
    return m_outdated || m_shownGeneration != m_generation;
}

// With keepPositions, articles already in the picture stay where they are and new ones are placed
// around them; without it every node is free and the layout picks a fresh scale. The network waits
// in m_pending while m_shown still describes what is on screen.
void NetworkPanel::rebuild(bool keepPositions)
{
    m_outdated = false;
    if (!m_chain)
        return;
    const int threshold = m_userChoseMinLinks ? m_minLinksBox->value() : ChainNetwork::readableMinLinks(*m_chain);
    m_pending = ChainNetwork::build(*m_chain, threshold);
    {
        // Without the blocker, setting the value would count as the user's choice and start a
        // second rebuild from within this one.
        const QSignalBlocker quiet(m_minLinksBox);
        // The threshold is included so that setValue() cannot clamp it: 3 pearls and a threshold
        // of 5 give a maximum of 5.
        m_minLinksBox->setMaximum(std::max({1, m_pending.pearlCount(), threshold}));
        m_minLinksBox->setValue(threshold);
    }

    NetworkLayout::Input input;
    input.nodeCount = int(m_pending.nodes().size());
    input.edges = m_pending.edges();
    input.kept.resize(input.nodeCount);
    for (int node = 0; node < input.nodeCount; ++node) {
        const ChainNetwork::Node &n = m_pending.nodes()[node];
        // The id is compared as well as the chain index: if the index now belongs to another
        // article, that one must not inherit the old position.
        const auto placed = m_placed.constFind(n.chainIndex);
        if (keepPositions && placed != m_placed.cend() && placed->first == n.id)
            input.kept[node] = placed->second;
    }
    const bool anyKept = std::any_of(input.kept.cbegin(), input.kept.cend(),
                                     [](const std::optional<QPointF> &p) { return p.has_value(); });
    // Kept positions are in scene units and the layout divides them by this scale, so it must be
    // the one they were placed with. 0 lets the layout choose.
    input.scale = anyKept ? m_layoutScale : 0;
    const quint64 generation = ++m_generation;
    // Input and generation are captured by value, so the worker reads no member of the panel. A
    // job already running is not stopped; the watcher just follows the new one.
    m_layoutWatcher.setFuture(QtConcurrent::run(&m_layoutThread, [input, generation] {
        const NetworkLayout::Result layout = NetworkLayout::compute(input);
        return LayoutResult{generation, layout.positions, layout.scale};
    }));
    updateStatus();
}

void NetworkPanel::showLayout()
{
    const LayoutResult result = m_layoutWatcher.result();
    // The chain changed while this was computed; the newer layout is on its way.
    if (result.generation != m_generation)
        return;
    // The view is fitted when a picture appears where there was none; later updates leave the
    // user's zoom and scroll position alone.
    const bool first = m_shown.nodes().isEmpty();
    m_shownGeneration = result.generation;
    m_layoutScale = result.scale;
    // Equal generations mean m_pending is the network this layout was computed for, so its node
    // indices match the positions.
    m_shown = m_pending;
    m_pending = ChainNetwork();
    drawPicture(result.positions);
    if (first)
        m_view->fitToView();
    updateStatus();
    emit pictureUpdated();
}

void NetworkPanel::drawPicture(const QList<QPointF> &positions)
{
    // clear() deletes the old items, so the item pointers must not be used until they are
    // reassigned below.
    m_scene->clear();
    m_discOf.clear();
    m_placed.clear();

    const QList<ChainNetwork::Node> &nodes = m_shown.nodes();
    QList<NetworkNodesItem::Disc> discs;
    discs.reserve(nodes.size());
    for (int node = 0; node < nodes.size(); ++node) {
        const ChainNetwork::Node &n = nodes[node];
        discs.append({n.chainIndex, n.kind, positions.value(node), NetworkNodesItem::radiusFor(n.linkCount, n.kind),
                      n.label});
        m_placed.insert(n.chainIndex, {n.id, positions.value(node)});
    }
    QList<NetworkEdgesItem::Edge> edges;
    edges.reserve(m_shown.edges().size());
    // This must come before the discs are moved into their item: here a disc's index is still its
    // node's index.
    for (const ChainNetwork::Edge &edge : m_shown.edges())
        edges.append({discs[edge.from].centre, discs[edge.to].centre, discs[edge.to].radius});

    m_edgesItem = new NetworkEdgesItem(std::move(edges));
    m_nodesItem = new NetworkNodesItem(std::move(discs));
    m_highlightItem = new NetworkHighlightItem;
    m_scene->addItem(m_edgesItem);
    m_scene->addItem(m_nodesItem);
    m_scene->addItem(m_highlightItem);
    // NetworkNodesItem moves pearls to the end, so the indices are read back from it. Nodes pearl,
    // cited become discs cited, pearl, and node 0 is then disc 1.
    for (int disc = 0; disc < m_nodesItem->discs().size(); ++disc)
        m_discOf.insert(m_nodesItem->discs()[disc].chainIndex, disc);
    QHash<qint32, QString> toolTips;
    for (const ChainNetwork::Node &node : nodes)
        toolTips.insert(node.chainIndex, node.tooltip);
    m_view->setToolTips(std::move(toolTips));
    m_scene->setSceneRect(m_scene->itemsBoundingRect().adjusted(-200, -200, 200, 200));
    // The new highlight item starts empty, so the remembered selection is applied to it again.
    setSelectedArticle(m_selected);
}

void NetworkPanel::setSelectedArticle(qint32 chainIndex)
{
    // Remembered even when there is no picture or the article is not in it, so a later
    // drawPicture() can highlight it.
    m_selected = chainIndex;
    if (!m_highlightItem)
        return;
    const auto disc = m_discOf.constFind(chainIndex);
    if (disc == m_discOf.cend()) {
        m_highlightItem->clearSelection();
        return;
    }
    const int node = m_shown.nodeOf(chainIndex);
    const QList<NetworkNodesItem::Disc> &discs = m_nodesItem->discs();
    QList<NetworkEdgesItem::Edge> edges;
    for (const ChainNetwork::Edge &edge : m_shown.edges()) {
        if (edge.from != node && edge.to != node)
            continue;
        // Edges hold node indices, which differ from disc indices; the chain index links the two.
        const NetworkNodesItem::Disc &from = discs[m_discOf.value(m_shown.nodes()[edge.from].chainIndex)];
        const NetworkNodesItem::Disc &to = discs[m_discOf.value(m_shown.nodes()[edge.to].chainIndex)];
        edges.append({from.centre, to.centre, to.radius});
    }
    m_highlightItem->setSelection(discs[*disc], std::move(edges));
}

qint32 NetworkPanel::highlightedArticle() const
{
    return m_highlightItem ? m_highlightItem->chainIndex() : 0;
}

// An article not in the picture gives (0, 0), which a real disc may also have.
QPointF NetworkPanel::positionOf(qint32 chainIndex) const
{
    const auto disc = m_discOf.constFind(chainIndex);
    return disc == m_discOf.cend() ? QPointF() : m_nodesItem->discs()[*disc].centre;
}

// The counts describe the picture on screen, not the one being laid out. Call this after changing
// m_generation or m_shownGeneration, as the suffix depends on both.
void NetworkPanel::updateStatus()
{
    const qsizetype nodes = m_shown.nodes().size();
    QString text = QStringLiteral("%1 articles, %2 links").arg(nodes).arg(m_shown.edges().size());
    if (layoutPending())
        text += QStringLiteral(" (laying out...)");
    m_status->setText(text);
    m_exportButton->setEnabled(nodes > 0);
    m_fitButton->setEnabled(nodes > 0);
}

QRectF NetworkPanel::pictureBounds() const
{
    return m_scene->itemsBoundingRect().adjusted(-kPictureMargin, -kPictureMargin, kPictureMargin, kPictureMargin);
}

void NetworkPanel::renderTo(QPainter &painter, const QRectF &target) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(target, Qt::white);
    // The saved picture is the network itself, without the selection.
    const bool highlighted = m_highlightItem && m_highlightItem->isVisible();
    if (highlighted)
        m_highlightItem->hide();
    m_scene->render(&painter, target, pictureBounds(), Qt::KeepAspectRatio);
    if (highlighted)
        m_highlightItem->show();
}

bool NetworkPanel::exportSvg(const QString &fileName) const
{
    // Written to a buffer first, so a failed save never leaves half a file.
    QByteArray svg;
    QBuffer buffer(&svg);
    const QRectF bounds = pictureBounds();
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(bounds.size().toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), bounds.size()));
    generator.setTitle(QStringLiteral("Citation network"));
    generator.setDescription(QStringLiteral("Pearls and the articles linked to at least %1 of them").arg(minLinks()));
    {
        // The inner block ends the painter, which completes the SVG text, before the buffer is
        // written to the file.
        QPainter painter(&generator);
        if (!painter.isActive())
            return false;
        renderTo(painter, QRectF(QPointF(0, 0), bounds.size()));
    }
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size() && file.flush() && file.commit();
}

bool NetworkPanel::exportPng(const QString &fileName) const
{
    const QRectF bounds = pictureBounds();
    const double longer = std::max(bounds.width(), bounds.height());
    // Larger pictures are shrunk, smaller ones are not enlarged: 8192 by 2048 gives a scale of 0.5
    // and an image of 4096 by 1024. A very thin picture could round to a side of 0, hence the
    // minimum of 1 pixel.
    const double scale = longer > kLargestPngSide ? kLargestPngSide / longer : 1.0;
    const QSize size = (bounds.size() * scale).toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        renderTo(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!image.save(&buffer, "PNG"))
        return false;
    QSaveFile file(fileName);
    // QSaveFile replaces the target in commit(), so a failure in an earlier step leaves an
    // existing file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.flush() && file.commit();
}
