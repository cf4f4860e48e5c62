// Times the network picture at the size the tab is made for and beyond:
//  - the layout of 2,000 articles and about 10,000 links through the panel's
//    layout (NetworkLayout::compute), beside igraph's bare
//    Fruchterman-Reingold call on the same graph, so the figure shows what
//    the wrapping costs;
//  - one frame of that picture drawn at full view, offscreen.
// Each figure is the median of interleaved runs, with their spread.

#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "ui/network/ChainNetwork.h"
#include "ui/network/NetworkLayout.h"
#include "ui/network/NetworkPanel.h"
#include "ui/network/NetworkView.h"
#include "common/RunSpread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <igraph.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRuns = 7;
constexpr int kPearls = 100;
constexpr int kArticles = 1900;
constexpr int kEdges = 10000;

// 100 pearls, 33 of them citing the next, and 1,900 articles each cited by
// or citing five or six distinct pearls: 2,000 nodes and 10,000 edges at k = 1.
void buildChain(MASCitationChain &chain)
{
    QRandomGenerator random(7);
    for (int i = 1; i <= kPearls + kArticles; ++i) {
        ArticleRecord record;
        record.PK = QString::number(500000 + i);
        record.Title = QStringLiteral("Networks of citations among studies of topic %1").arg(i);
        record.FirstAuthor = QStringLiteral("Author%1, A.").arg(i);
        record.Year = QString::number(1980 + random.bounded(40));
        ChainBuilder::append(chain, record);
    }
    int edges = 0;
    for (int pearl = 1; pearl <= kPearls; ++pearl)
        ChainBuilder::setPearl(chain, pearl);
    for (int pearl = 2; pearl <= kPearls; pearl += 3, ++edges) {
        ChainBuilder::linkCitedBy(chain, pearl, pearl - 1);
        ChainBuilder::linkCites(chain, pearl - 1, pearl);
    }
    QList<int> pearls;
    for (int pearl = 1; pearl <= kPearls; ++pearl)
        pearls.append(pearl);
    const int extra = kEdges - edges - 5 * kArticles; // articles with a sixth link
    for (int article = kPearls + 1; article <= kPearls + kArticles; ++article) {
        const int links = article - kPearls <= extra ? 6 : 5;
        const bool cited = random.bounded(2) == 0;
        std::shuffle(pearls.begin(), pearls.end(), random);
        for (int l = 0; l < links; ++l) {
            if (cited)
                ChainBuilder::linkCitedBy(chain, article, pearls[l]);
            else
                ChainBuilder::linkCites(chain, article, pearls[l]);
        }
    }
}

// igraph's simplest layout call for the same graph: build it, lay it out with
// the default start and settings, read nothing back.
double bareIgraphMs(const ChainNetwork &network)
{
    QElapsedTimer clock;
    clock.start();
    igraph_vector_int_t edges;
    igraph_vector_int_init(&edges, network.edges().size() * 2);
    for (qsizetype i = 0; i < network.edges().size(); ++i) {
        VECTOR(edges)[2 * i] = network.edges()[i].from;
        VECTOR(edges)[2 * i + 1] = network.edges()[i].to;
    }
    igraph_t graph;
    igraph_create(&graph, &edges, network.nodes().size(), IGRAPH_UNDIRECTED);
    igraph_matrix_t positions;
    igraph_matrix_init(&positions, 0, 0);
    igraph_rng_seed(igraph_rng_default(), 1);
    igraph_layout_fruchterman_reingold(&graph, &positions, false, 500, std::sqrt(double(network.nodes().size())) / 10.0,
                                       IGRAPH_LAYOUT_AUTOGRID, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double ms = clock.nsecsElapsed() / 1e6;
    igraph_matrix_destroy(&positions);
    igraph_destroy(&graph);
    igraph_vector_int_destroy(&edges);
    return ms;
}

double wrappedLayoutMs(const ChainNetwork &network)
{
    QElapsedTimer clock;
    clock.start();
    NetworkLayout::Input input;
    input.nodeCount = int(network.nodes().size());
    input.edges = network.edges();
    input.kept.resize(input.nodeCount);
    const QList<QPointF> positions = NetworkLayout::compute(input).positions;
    const double ms = clock.nsecsElapsed() / 1e6;
    if (positions.size() != input.nodeCount)
        qFatal("the layout placed %lld of %d nodes", qlonglong(positions.size()), input.nodeCount);
    return ms;
}

// Prints the runs' median and spread; returns the median.
double print(const char *what, const QList<double> &ms)
{
    const RunSpread spread = RunSpread::of(ms);
    std::printf("%-52s median %8.1f ms  (min %.1f, max %.1f, %d runs)\n", what, spread.median, spread.min,
                spread.max, int(ms.size()));
    return spread.median;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    MASCitationChain chain;
    buildChain(chain);
    const ChainNetwork network = ChainNetwork::build(chain, 1);
    std::printf("graph: %lld nodes, %lld edges\n", qlonglong(network.nodes().size()),
                qlonglong(network.edges().size()));
    if (network.nodes().size() != kPearls + kArticles || network.edges().size() != kEdges)
        qFatal("the benchmark graph is not the size it should be");

    QList<double> wrapped, bare;
    for (int run = 0; run < kRuns; ++run) {
        wrapped.append(wrappedLayoutMs(network));
        bare.append(bareIgraphMs(network));
    }
    const double wrappedMs = print("layout through the panel's NetworkLayout", wrapped);
    const double bareMs = print("igraph_layout_fruchterman_reingold alone", bare);
    std::printf("ratio wrapped / bare (medians): %.2f; target: layout under 1000 ms: %s\n", wrappedMs / bareMs,
                wrappedMs < 1000 ? "met" : "NOT met");

    NetworkPanel panel;
    panel.resize(1049, 361);
    panel.show();
    panel.setMinLinks(1);
    panel.setChain(&chain);
    QElapsedTimer waited;
    waited.start();
    while (panel.layoutPending() && waited.elapsed() < 60000)
        QTest::qWait(10);
    if (panel.network().nodes().size() != kPearls + kArticles)
        qFatal("the panel drew %lld nodes", qlonglong(panel.network().nodes().size()));
    panel.view()->fitToView();
    QImage frame(panel.view()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> frames;
    for (int run = 0; run < kRuns * 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&frame);
        panel.view()->render(&painter);
        painter.end();
        frames.append(clock.nsecsElapsed() / 1e6);
    }
    // Something was drawn: the frame is not all background.
    const QColor corner = frame.pixelColor(0, 0);
    int drawn = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            drawn += frame.pixelColor(x, y) != corner ? 1 : 0;
    std::printf("frame %dx%d at full view: %d sampled pixels drawn\n", frame.width(), frame.height(), drawn);
    if (drawn == 0)
        qFatal("the frame is empty");
    const double frameMs = print("one frame of 2,000 nodes at full view", frames);
    std::printf("target: a frame under 16 ms: %s\n", frameMs < 16 ? "met" : "NOT met");
    return 0;
}
