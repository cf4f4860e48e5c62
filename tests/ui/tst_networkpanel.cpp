// The network picture: which articles and links it draws, the layout that
// keeps the articles that stay in place, clicks and highlights, following the
// chain, and the export.

#include "UiTestSupport.h"

#include "support/ScriptedInteraction.h"
#include "ui/network/ChainNetwork.h"
#include "ui/network/NetworkLayout.h"
#include "ui/network/NetworkNodesItem.h"
#include "ui/network/NetworkPanel.h"
#include "ui/network/NetworkView.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using Edge = QPair<qint32, qint32>; // citing chain index, cited chain index

namespace {

// Pearls 1 and 2 (1 cites 2); 3 is cited by both; 4 by pearl 1 only; 5 cites
// pearl 2; 6 is cited by pearl 1 and cites pearl 2; 7 is cited by both but
// deleted from the lists; 8 is linked to nothing (a search result).
void buildFixtureChain(MASCitationChain &chain)
{
    // The links below address articles by the order of these appends, counted from 1, so an
    // article put in between would shift the whole fixture. The first text runs from 101 to 108
    // and so cannot be mistaken for an index from 1 to 8.
    for (qint32 index = 1; index <= 8; ++index)
        ChainBuilder::append(chain, QString::number(100 + index), QStringLiteral("Article number %1 of the fixture").arg(index));
    ChainBuilder::setPearl(chain, 1);
    ChainBuilder::setPearl(chain, 2);
    // In both helpers the second number is the pearl, so the direction of the edge turns with the
    // helper: linkCitedBy(3, 1) becomes the edge 1 to 3, while linkCites(5, 2) becomes 5 to 2. The
    // pair 1 and 2 is entered from both ends.
    ChainBuilder::linkCitedBy(chain, 2, 1);
    ChainBuilder::linkCites(chain, 1, 2);
    ChainBuilder::linkCitedBy(chain, 3, 1);
    ChainBuilder::linkCitedBy(chain, 3, 2);
    ChainBuilder::linkCitedBy(chain, 4, 1);
    ChainBuilder::linkCites(chain, 5, 2);
    ChainBuilder::linkCitedBy(chain, 6, 1);
    ChainBuilder::linkCites(chain, 6, 2);
    ChainBuilder::linkCitedBy(chain, 7, 1);
    ChainBuilder::linkCitedBy(chain, 7, 2);
    // The flag is set on a local record, which replace() must write back. The two links of article
    // 7 stay in place, so its count of 2 would get it drawn at k 1 and k 2; the flag alone keeps
    // it out.
    ArticleRecord deleted = chain.GetRecord(7);
    deleted.Suppressed = true;
    ChainBuilder::replace(chain, 7, deleted);
}

// Keeps the order of nodes(), unlike drawnEdges(), so a comparison with an ascending list also
// pins the order in which the network holds its nodes.
QList<qint32> drawnIndexes(const ChainNetwork &network)
{
    QList<qint32> indexes;
    for (const ChainNetwork::Node &node : network.nodes())
        indexes.append(node.chainIndex);
    return indexes;
}

// An edge holds positions in nodes(), not chain indexes, and both ends are translated here. At k 2
// the nodes are 1, 2, 3, 6, so the edge from position 0 to position 3 comes out as {1, 6}. An edge
// drawn twice would appear twice and fail the comparison.
QList<Edge> drawnEdges(const ChainNetwork &network)
{
    QList<Edge> edges;
    for (const ChainNetwork::Edge &edge : network.edges())
        edges.append({network.nodes()[edge.from].chainIndex, network.nodes()[edge.to].chainIndex});
    // Sorted by citing index, then cited index, which leaves the order of edges() open. Expected
    // lists have to be written in that same order.
    std::sort(edges.begin(), edges.end());
    return edges;
}

// The layout finishes while events are processed, which this macro keeps doing as it polls. A
// timeout marks the test as failed but by default returns only from this helper, so the caller
// goes on with its next line.
void waitForPicture(NetworkPanel &panel)
{
    QTRY_VERIFY_WITH_TIMEOUT(!panel.layoutPending(), 20000);
}

// The fixture chain drawn in a panel on screen, its first layout done.
struct ShownFixture
{
    // Declared before the panel and so destroyed after it: the panel is given the address of this
    // chain.
    MASCitationChain chain;
    NetworkPanel panel;

    // Size and show() come before the chain, so the picture arrives in a panel with a real
    // viewport. After the wait a test can read positions straight away.
    ShownFixture()
    {
        buildFixtureChain(chain);
        panel.resize(800, 600);
        panel.show();
        panel.setChain(&chain);
        waitForPicture(panel);
    }
};

// positionOf() answers in scene coordinates, and mapFromScene() applies the current zoom and
// scroll. The point therefore holds only until the next fit, wheel turn or drag, and it is meant
// for events sent to the viewport.
QPoint viewPointOf(NetworkPanel &panel, qint32 chainIndex)
{
    return panel.view()->mapFromScene(panel.positionOf(chainIndex));
}

} // namespace

// The class keeps no fields: a test builds its own chain, or a ShownFixture where it needs a
// panel, so nothing carries over from one test to the next. The first tests work on the network
// and the layout without any panel.
class TestNetworkPanel : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the slots in the order declared here. A slot ending in _data fills the table for
    // the slot of the same name without that ending, which then runs once for each row.
    void initTestCase();
    void nodesAndEdges_data();
    void nodesAndEdges();
    void nodeKindsAndSizes();
    void readableThreshold_data();
    void readableThreshold();
    void layoutKeepsKeptNodesAndRepeats();
    void clickSelectsAndSelectionHighlights();
    void wheelZoomsAndDragPans();
    void followsRemovePearlAndSuppressDoc();
    void newChainDoesNotReuseOldPlaces();
    void exportsWellFormedSvgWithOneShapePerNode();
    void exportsPng();
};

void TestNetworkPanel::initTestCase()
{
    UiTest::isolateSettings();
}

void TestNetworkPanel::nodesAndEdges_data()
{
    QTest::addColumn<int>("minLinks");
    QTest::addColumn<QList<qint32>>("nodes");
    QTest::addColumn<QList<Edge>>("edges");

    // A link between two pearls is one edge, though both records hold it; the
    // deleted article 7 and the unlinked 8 are never drawn.
    const QList<Edge> all{{1, 2}, {1, 3}, {1, 4}, {1, 6}, {2, 3}, {5, 2}, {6, 2}};
    // Taken literally, a threshold of 0 would let in article 8, which has no links; counting it as
    // 1 keeps it out.
    QTest::newRow("k 0 counts as 1") << 0 << QList<qint32>{1, 2, 3, 4, 5, 6} << all;
    QTest::newRow("k 1") << 1 << QList<qint32>{1, 2, 3, 4, 5, 6} << all;
    // Article 6 is cited by pearl 1 and cites pearl 2, which makes two pearls and a count of 2.
    // Articles 4 and 5 have one pearl each and drop out, taking the edges {1, 4} and {5, 2} with
    // them.
    QTest::newRow("k 2: linked both ways counts each pearl once")
        << 2 << QList<qint32>{1, 2, 3, 6} << QList<Edge>{{1, 2}, {1, 3}, {1, 6}, {2, 3}, {6, 2}};
    // With two pearls no article can reach a count of 3. The pearls are exempt from the threshold:
    // each is linked to just one other pearl and still stays, together with the edge between them.
    QTest::newRow("k 3: pearls only") << 3 << QList<qint32>{1, 2} << QList<Edge>{{1, 2}};
}

void TestNetworkPanel::nodesAndEdges()
{
    QFETCH(int, minLinks);
    QFETCH(QList<qint32>, nodes);
    // The alias Edge is needed here: the comma inside QPair<qint32, qint32> would split the
    // arguments of the macro.
    QFETCH(QList<Edge>, edges);
    MASCitationChain chain;
    buildFixtureChain(chain);
    const ChainNetwork network = ChainNetwork::build(chain, minLinks);
    QCOMPARE(drawnIndexes(network), nodes);
    QCOMPARE(drawnEdges(network), edges);
}

void TestNetworkPanel::nodeKindsAndSizes()
{
    MASCitationChain chain;
    buildFixtureChain(chain);
    const ChainNetwork network = ChainNetwork::build(chain, 1);
    // nodeOf() turns a chain index into a position in nodes(). It gives -1 for an article that is
    // not drawn, so this helper may be asked only about drawn ones.
    const auto node = [&](qint32 index) { return network.nodes()[network.nodeOf(index)]; };
    // Pearl 2 is also cited by pearl 1: drawn once, as a pearl.
    QCOMPARE(node(2).kind, ChainNetwork::NodeKind::Pearl);
    QCOMPARE(node(3).kind, ChainNetwork::NodeKind::Cited);
    QCOMPARE(node(5).kind, ChainNetwork::NodeKind::Citing);
    QCOMPARE(node(6).kind, ChainNetwork::NodeKind::CitedAndCiting);
    QCOMPARE(node(3).linkCount, 2);
    QCOMPARE(node(4).linkCount, 1);
    // Only the growth with the link count is fixed, for two nodes of the same kind; the radii
    // themselves are free to change.
    QVERIFY(NetworkNodesItem::radiusFor(2, ChainNetwork::NodeKind::Cited)
            > NetworkNodesItem::radiusFor(1, ChainNetwork::NodeKind::Cited));
    QVERIFY(node(3).tooltip.contains(chain.GetRecord(3).Title));
    // The label is a shortened title while the tool tip holds it whole. This needs fixture titles
    // long enough to be cut; the one compared here has 31 characters.
    QVERIFY(node(3).label.size() < chain.GetRecord(3).Title.size());
}

void TestNetworkPanel::readableThreshold_data()
{
    QTest::addColumn<int>("maxNodes");
    QTest::addColumn<int>("minLinks");
    // The expected value is the smallest k that leaves no more than maxNodes nodes. The fixture
    // draws 6 nodes at k 1, 4 at k 2 and 2 at k 3, so a limit of 5 already needs k 2.
    QTest::newRow("everything fits") << 300 << 1;
    QTest::newRow("exactly six fit") << 6 << 1;
    QTest::newRow("five: the doubly linked and the pearls") << 5 << 2;
    QTest::newRow("four fit at 2") << 4 << 2;
    QTest::newRow("three: pearls only") << 3 << 3;
    // Even k 3 leaves two pearls, more than the limit of 1. The search ends there, one above the
    // highest link count, instead of going on for a fit that cannot come.
    QTest::newRow("fewer than the pearls") << 1 << 3;
}

void TestNetworkPanel::readableThreshold()
{
    QFETCH(int, maxNodes);
    QFETCH(int, minLinks);
    MASCitationChain chain;
    buildFixtureChain(chain);
    QCOMPARE(ChainNetwork::readableMinLinks(chain, maxNodes), minLinks);
    MASCitationChain empty;
    QCOMPARE(ChainNetwork::readableMinLinks(empty, maxNodes), 1);
}

void TestNetworkPanel::layoutKeepsKeptNodesAndRepeats()
{
    NetworkLayout::Input input;
    input.nodeCount = 5;
    input.edges = {{0, 1}, {0, 2}, {1, 2}, {3, 0}, {4, 1}};
    // One entry per node: a point holds the node where it was, nullopt asks for a place. Nodes 0
    // and 2 are held; 1, 3 and 4 are placed around them.
    input.kept = {QPointF(10, 20), std::nullopt, QPointF(-30, 5), std::nullopt, std::nullopt};
    input.scale = 25;
    const QList<QPointF> first = NetworkLayout::compute(input).positions;
    QCOMPARE(first.size(), 5);
    QCOMPARE(first[0], QPointF(10, 20));
    QCOMPARE(first[2], QPointF(-30, 5));
    for (const QPointF &p : first)
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
    QVERIFY(first[1] != first[3] && first[3] != first[4]);
    // The same input has to give the same positions, so a repeated layout does not shuffle the
    // picture.
    QCOMPARE(NetworkLayout::compute(input).positions, first);
    // Edges naming nodes that do not exist are left out.
    input.edges.append({0, 9});
    // Nodes are numbered 0 to 4 here, so 9 is outside and the edge must neither add a position nor
    // be followed.
    QCOMPARE(NetworkLayout::compute(input).positions.size(), 5);

    // A first layout picks a scale that gives every node room.
    NetworkLayout::Input fresh;
    // A star: node 0 is linked to the 199 others. Neither kept places nor a scale are given, so
    // the layout has to choose both.
    fresh.nodeCount = 200;
    for (int node = 1; node < fresh.nodeCount; ++node)
        fresh.edges.append({0, node});
    const NetworkLayout::Result layout = NetworkLayout::compute(fresh);
    QVERIFY(layout.scale > 0);
    QRectF bounds;
    // QRectF leaves a rectangle without width and height out of a union, so a bare point would not
    // count. The tiny size makes it count without changing the area noticeably.
    for (const QPointF &p : layout.positions)
        bounds |= QRectF(p, QSizeF(1e-9, 1e-9));
    const double roomPerNode = bounds.width() * bounds.height() / fresh.nodeCount;
    // The bounding box divided by the node count must exceed half a spacing squared: for 200
    // nodes, an area of more than 100 times kNodeSpacing squared.
    QVERIFY2(roomPerNode > 0.5 * NetworkLayout::kNodeSpacing * NetworkLayout::kNodeSpacing,
             qPrintable(QString::number(roomPerNode)));
}

void TestNetworkPanel::clickSelectsAndSelectionHighlights()
{
    ShownFixture shown;
    MASCitationChain &chain = shown.chain;
    NetworkPanel &panel = shown.panel;
    QCOMPARE(panel.network().nodes().size(), 6);

    // Fitting first brings the nodes into the viewport; viewPointOf() has to be called after it,
    // as the fit changes the mapping.
    panel.view()->fitToView();
    QSignalSpy clicked(&panel, &NetworkPanel::articleClicked);
    QTest::mouseClick(panel.view()->viewport(), Qt::LeftButton, {}, viewPointOf(panel, 3));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toInt(), 3);

    // The background is no article.
    QTest::mouseClick(panel.view()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(clicked.size(), 1);

    QSignalSpy menu(&panel, &NetworkPanel::articleMenuRequested);
    // A release without a press is enough, since the menu is requested when the right button comes
    // up.
    QTest::mouseRelease(panel.view()->viewport(), Qt::RightButton, {}, viewPointOf(panel, 1));
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.first().first().toInt(), 1);

    panel.setSelectedArticle(4);
    QCOMPARE(panel.highlightedArticle(), 4);
    panel.setSelectedArticle(8); // not drawn: nothing highlighted
    // 0 stands for no highlight, which is free for this use because chain indexes begin at 1.
    QCOMPARE(panel.highlightedArticle(), 0);
    panel.setSelectedArticle(6);
    QCOMPARE(panel.highlightedArticle(), 6);
    QVERIFY(panel.view()->toolTipOf(6).contains(chain.GetRecord(6).Title));
}

void TestNetworkPanel::wheelZoomsAndDragPans()
{
    ShownFixture shown;
    NetworkView &view = *shown.panel.view();
    view.fitToView();
    const double fitted = view.transform().m11();
    const QPoint middle = view.viewport()->rect().center();
    // The wheel delta is in eighths of a degree, 120 to a usual notch, so 240 is two notches in
    // and -480 four notches out. The event goes to the viewport, where a scroll area receives its
    // mouse input.
    const auto wheel = [&](int delta) {
        QWheelEvent event(middle, view.viewport()->mapToGlobal(middle), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    wheel(240);
    QVERIFY(view.transform().m11() > fitted * 1.2);
    const QPointF centreBefore = view.mapToScene(middle);
    // Dragging the background moves the picture with the mouse.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    // A move changes no button, hence NoButton first, but the left button is still held, hence
    // LeftButton second. Without the second the move would not look like a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), view.viewport()->mapToGlobal(QPointF(60, 50)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(60, 50));
    QVERIFY(view.mapToScene(middle) != centreBefore);
    // Four notches out after two in end below the fitted scale, so the fit is no lower limit for
    // zooming.
    wheel(-480);
    QVERIFY(view.transform().m11() < fitted);
    view.fitToView();
    QCOMPARE(view.transform().m11(), fitted);
}

void TestNetworkPanel::followsRemovePearlAndSuppressDoc()
{
    ShownFixture shown;
    MASCitationChain &chain = shown.chain;
    NetworkPanel &panel = shown.panel;
    panel.setSelectedArticle(3);
    const QPointF placeOf1 = panel.positionOf(1);
    const QPointF placeOf3 = panel.positionOf(3);

    ScriptedInteraction interaction;
    QVERIFY(chain.SuppressDoc(4, interaction));
    panel.chainChanged();
    waitForPicture(panel);
    QCOMPARE(drawnIndexes(panel.network()), (QList<qint32>{1, 2, 3, 5, 6}));
    QCOMPARE(panel.positionOf(1), placeOf1);
    QCOMPARE(panel.positionOf(3), placeOf3);

    // Removing pearl 2 withdraws its links: 5 cited only pearl 2.
    QVERIFY(chain.RemovePearl(2));
    panel.chainChanged();
    waitForPicture(panel);
    // Article 2 stays, now as an ordinary article cited by pearl 1, and 6 stays through its link
    // from pearl 1. The edges {2, 3} and {6, 2} go with the links of pearl 2.
    QCOMPARE(drawnIndexes(panel.network()), (QList<qint32>{1, 2, 3, 6}));
    QCOMPARE(drawnEdges(panel.network()), (QList<Edge>{{1, 2}, {1, 3}, {1, 6}}));
    QCOMPARE(panel.positionOf(3), placeOf3);
    // The selection outlives the new picture.
    QCOMPARE(panel.highlightedArticle(), 3);

    // Two changes in a row: what is drawn is the chain as it is now.
    ChainBuilder::setPearl(chain, 3);
    panel.chainChanged();
    // Article 5 is linked only by this second change. A picture of the first change alone would
    // show 1, 2, 3, 6, so a layout result that was overtaken must not be the one that stays.
    ChainBuilder::linkCitedBy(chain, 5, 3);
    panel.chainChanged();
    waitForPicture(panel);
    QCOMPARE(drawnIndexes(panel.network()), (QList<qint32>{1, 2, 3, 5, 6}));
}

void TestNetworkPanel::newChainDoesNotReuseOldPlaces()
{
    ShownFixture shown;
    MASCitationChain &chain = shown.chain;
    NetworkPanel &panel = shown.panel;
    const QPointF old = panel.positionOf(3);

    // A new Pearl List: index 3 names another article now.
    QVERIFY(chain.Clear());
    buildFixtureChain(chain);
    ArticleRecord other = chain.GetRecord(3);
    // Index, title and links of article 3 are as before and only PK differs, so a place carried
    // over by index alone would fail the last check.
    other.PK = QStringLiteral("999");
    ChainBuilder::replace(chain, 3, other);
    panel.chainChanged();
    waitForPicture(panel);
    QCOMPARE(panel.network().nodes().size(), 6);
    QVERIFY(panel.positionOf(3) != old);
}

void TestNetworkPanel::exportsWellFormedSvgWithOneShapePerNode()
{
    ShownFixture shown;
    NetworkPanel &panel = shown.panel;

    panel.setSelectedArticle(3); // the selection is not part of the saved picture
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("network.svg"));
    QVERIFY(panel.exportSvg(fileName));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());
    // Qt's SVG writer turns a round disc into a <circle>.
    QCOMPARE(svg.count(QRegularExpression(QStringLiteral("<(circle|ellipse)\\b"))), panel.network().nodes().size());

    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // QSKIP leaves the function at once, so nothing below runs without the tool; the shape count
    // has been checked by then.
    if (xmllint.isEmpty())
        QSKIP("xmllint is not installed");
    QProcess check;
    // With --noout the tool only parses the file, and exit code 0 means that it is well-formed
    // XML.
    check.start(xmllint, {QStringLiteral("--noout"), fileName});
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);

    // A missing folder is reported by the return value.
    QVERIFY(!panel.exportSvg(dir.filePath(QStringLiteral("no-such-folder/network.svg"))));
}

void TestNetworkPanel::exportsPng()
{
    ShownFixture shown;
    NetworkPanel &panel = shown.panel;
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("network.png"));
    QVERIFY(panel.exportPng(fileName));
    // QImage is null when the file cannot be decoded, so this proves a readable picture and not
    // just a written file.
    QImage image(fileName);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 50 && image.height() > 50);
}

QTEST_MAIN(TestNetworkPanel)
#include "tst_networkpanel.moc"
