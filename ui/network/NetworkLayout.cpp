#include "ui/network/NetworkLayout.h"

#include <QRandomGenerator>
#include <QRectF>
#include <igraph.h>

#include <QHash>
#include <QLineF>

#include <algorithm>
#include <numeric>
#include <cmath>
#include <mutex>

namespace {

// igraph's objects are C structs with init and destroy functions; these own
// one each. ok() is false when igraph could not allocate it.
class IgraphVector
{
public:
    explicit IgraphVector(igraph_integer_t size) : m_ok(igraph_vector_init(&m_vector, size) == IGRAPH_SUCCESS) {}
    ~IgraphVector() { if (m_ok) igraph_vector_destroy(&m_vector); }
    Q_DISABLE_COPY_MOVE(IgraphVector)
    bool ok() const { return m_ok; }
    igraph_vector_t *get() { return &m_vector; }
    igraph_real_t &operator[](igraph_integer_t i) { return VECTOR(m_vector)[i]; }

private:
    igraph_vector_t m_vector;
    bool m_ok;
};

class IgraphIntVector
{
public:
    explicit IgraphIntVector(igraph_integer_t size) : m_ok(igraph_vector_int_init(&m_vector, size) == IGRAPH_SUCCESS) {}
    ~IgraphIntVector() { if (m_ok) igraph_vector_int_destroy(&m_vector); }
    Q_DISABLE_COPY_MOVE(IgraphIntVector)
    bool ok() const { return m_ok; }
    const igraph_vector_int_t *get() const { return &m_vector; }
    igraph_integer_t &operator[](igraph_integer_t i) { return VECTOR(m_vector)[i]; }

private:
    igraph_vector_int_t m_vector;
    bool m_ok;
};

class IgraphMatrix
{
public:
    IgraphMatrix(igraph_integer_t rows, igraph_integer_t columns)
        : m_ok(igraph_matrix_init(&m_matrix, rows, columns) == IGRAPH_SUCCESS) {}
    ~IgraphMatrix() { if (m_ok) igraph_matrix_destroy(&m_matrix); }
    Q_DISABLE_COPY_MOVE(IgraphMatrix)
    bool ok() const { return m_ok; }
    igraph_matrix_t *get() { return &m_matrix; }
    igraph_real_t &operator()(igraph_integer_t row, igraph_integer_t column) { return MATRIX(m_matrix, row, column); }

private:
    igraph_matrix_t m_matrix;
    bool m_ok;
};

class IgraphGraph
{
public:
    IgraphGraph(const IgraphIntVector &edges, igraph_integer_t nodes)
        : m_ok(igraph_create(&m_graph, edges.get(), nodes, IGRAPH_UNDIRECTED) == IGRAPH_SUCCESS) {}
    ~IgraphGraph() { if (m_ok) igraph_destroy(&m_graph); }
    Q_DISABLE_COPY_MOVE(IgraphGraph)
    bool ok() const { return m_ok; }
    const igraph_t *get() const { return &m_graph; }

private:
    igraph_t m_graph;
    bool m_ok;
};

// Where a free node starts: next to the placed neighbours it has, else
// anywhere in the area the layout spans.
QList<QPointF> startPositions(const NetworkLayout::Input &input, QRandomGenerator &random, double span)
{
    QList<QPointF> start(input.nodeCount);
    QList<int> placedNeighbours(input.nodeCount, 0);
    for (int node = 0; node < input.nodeCount; ++node) {
        if (input.kept.value(node))
            start[node] = *input.kept[node];
    }
    for (const ChainNetwork::Edge &edge : input.edges) {
        const auto placeNear = [&](int free, int placed) {
            if (input.kept.value(free) || !input.kept.value(placed))
                return;
            start[free] += *input.kept[placed];
            ++placedNeighbours[free];
        };
        placeNear(edge.from, edge.to);
        placeNear(edge.to, edge.from);
    }
    for (int node = 0; node < input.nodeCount; ++node) {
        if (input.kept.value(node))
            continue;
        const QPointF jitter((random.generateDouble() - 0.5) * 2.0, (random.generateDouble() - 0.5) * 2.0);
        if (placedNeighbours[node] > 0)
            start[node] = start[node] / placedNeighbours[node] + jitter;
        else
            start[node] = jitter * span;
    }
    return start;
}

// Connected parts of the graph, as a part number for every node.
QList<int> partsOf(int nodeCount, const QList<ChainNetwork::Edge> &edges)
{
    QList<int> parent(nodeCount);
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int node) {
        while (parent[node] != node)
            node = parent[node] = parent[parent[node]];
        return node;
    };
    for (const ChainNetwork::Edge &edge : edges)
        parent[root(edge.from)] = root(edge.to);
    for (int node = 0; node < nodeCount; ++node)
        parent[node] = root(node);
    return parent;
}

// The repulsion of the layout drives a part that is not linked to the rest
// as far away as its box allows. Parts of free nodes only are drawn back to
// the rim of the largest part, each in the direction it lies in.
void gatherParts(QList<QPointF> &positions, const NetworkLayout::Input &input, double spacing)
{
    const int n = input.nodeCount;
    const QList<int> part = partsOf(n, input.edges);
    QHash<int, QList<int>> members;
    for (int node = 0; node < n; ++node)
        members[part[node]].append(node);
    if (members.size() < 2)
        return;
    int largest = part[0];
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (it.value().size() > members[largest].size())
            largest = it.key();
    }
    const auto centreOf = [&](const QList<int> &nodes) {
        QPointF sum;
        for (const int node : nodes)
            sum += positions[node];
        return sum / nodes.size();
    };
    const auto radiusOf = [&](const QList<int> &nodes, const QPointF &centre) {
        double radius = 0;
        for (const int node : nodes)
            radius = std::max(radius, QLineF(centre, positions[node]).length());
        return radius;
    };
    const QPointF mainCentre = centreOf(members[largest]);
    const double mainRadius = radiusOf(members[largest], mainCentre);
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (it.key() == largest)
            continue;
        const QList<int> &nodes = it.value();
        if (std::any_of(nodes.cbegin(), nodes.cend(), [&](int node) { return input.kept.value(node).has_value(); }))
            continue;
        const QPointF centre = centreOf(nodes);
        QLineF towards(mainCentre, centre);
        if (towards.length() < 1e-9)
            towards = QLineF(mainCentre, mainCentre + QPointF(1, 0));
        towards.setLength(mainRadius + radiusOf(nodes, centre) + spacing);
        const QPointF shift = towards.p2() - centre;
        for (const int node : nodes)
            positions[node] += shift;
    }
}

} // namespace

NetworkLayout::Result NetworkLayout::compute(const Input &given)
{
    // Edges must name nodes of the input: one that does not is left out.
    Input input = given;
    input.edges.removeIf([n = given.nodeCount](const ChainNetwork::Edge &edge) {
        return edge.from < 0 || edge.to < 0 || edge.from >= n || edge.to >= n;
    });
    input.kept.resize(given.nodeCount);
    const int n = input.nodeCount;
    const double givenScale = input.scale > 0 ? input.scale : kNodeSpacing;
    if (n <= 0)
        return {{}, givenScale};
    if (n == 1)
        return {{input.kept.value(0).value_or(QPointF())}, givenScale};

    QRandomGenerator random(input.seed);
    // Free nodes start in a square of side sqrt(n) igraph units, where
    // igraph's own random start puts them: its grid then works as designed
    // (a square twice as large, or half as large, takes 1.5 to 2 times as long).
    const double span = std::sqrt(double(n)) * kNodeSpacing * 0.5;
    const QList<QPointF> start = startPositions(input, random, span);
    // Until igraph has run, positions are in scene units already.
    const Result unchanged{start, givenScale};

    // igraph's default reaction to an error is to abort the program; a
    // layout that fails leaves the nodes where they start instead.
    static std::once_flag quietErrors;
    std::call_once(quietErrors, [] { igraph_set_error_handler(igraph_error_handler_ignore); });

    IgraphIntVector edgeList(igraph_integer_t(input.edges.size()) * 2);
    IgraphMatrix positions(n, 2);
    IgraphVector minX(n), maxX(n), minY(n), maxY(n);
    if (!edgeList.ok() || !positions.ok() || !minX.ok() || !maxX.ok() || !minY.ok() || !maxY.ok())
        return unchanged;
    for (qsizetype i = 0; i < input.edges.size(); ++i) {
        edgeList[2 * i] = input.edges[i].from;
        edgeList[2 * i + 1] = input.edges[i].to;
    }
    // The picture draws direction with arrows; the layout only needs who is
    // near whom.
    IgraphGraph graph(edgeList, n);
    if (!graph.ok())
        return unchanged;

    // igraph works in its own units. Free nodes stay inside a box around the
    // start: without one, a pearl linked to nothing is pushed far away from
    // the rest and the picture fitted to the view shrinks to a dot.
    const double scale = givenScale;
    QRectF startBox;
    for (int node = 0; node < n; ++node)
        startBox |= QRectF(start[node] / scale, QSizeF(1e-9, 1e-9));
    const double margin = std::max(startBox.width(), startBox.height()) * 0.5 + 1.0;
    const QRectF box = startBox.adjusted(-margin, -margin, margin, margin);
    bool anyFree = false;
    for (int node = 0; node < n; ++node) {
        const QPointF p = start[node] / scale;
        positions(node, 0) = p.x();
        positions(node, 1) = p.y();
        const bool kept = input.kept.value(node).has_value();
        anyFree = anyFree || !kept;
        minX[node] = kept ? p.x() : box.left();
        maxX[node] = kept ? p.x() : box.right();
        minY[node] = kept ? p.y() : box.top();
        maxY[node] = kept ? p.y() : box.bottom();
    }
    if (!anyFree)
        return unchanged;

    // The displacement of nodes that fall on one place is random: seeded, so
    // the same input gives the same picture.
    igraph_rng_seed(igraph_rng_default(), input.seed);
    constexpr igraph_integer_t kIterations = 500;
    const igraph_real_t startTemperature = std::sqrt(double(n)) / 10.0;
    const bool anyKept = std::any_of(input.kept.cbegin(), input.kept.cend(),
                                     [](const std::optional<QPointF> &p) { return p.has_value(); });
    const igraph_error_t result = igraph_layout_fruchterman_reingold(
        graph.get(), positions.get(), /*use_seed=*/true, kIterations, startTemperature, IGRAPH_LAYOUT_AUTOGRID,
        /*weight=*/nullptr, minX.get(), maxX.get(), minY.get(), maxY.get());
    if (result != IGRAPH_SUCCESS)
        return unchanged;

    // A first layout picks the scale: a dense graph comes out of igraph far
    // tighter than a sparse one, and its discs would cover one another.
    double sceneScale = scale;
    if (!anyKept && input.scale <= 0) {
        QRectF bounds;
        for (int node = 0; node < n; ++node)
            bounds |= QRectF(QPointF(positions(node, 0), positions(node, 1)), QSizeF(1e-9, 1e-9));
        const double area = std::max(bounds.width() * bounds.height(), 1e-6);
        sceneScale = std::sqrt(n * kNodeSpacing * kNodeSpacing / area);
    }
    QList<QPointF> placed(n);
    for (int node = 0; node < n; ++node) {
        placed[node] = input.kept.value(node)
                           ? *input.kept[node]
                           : QPointF(positions(node, 0), positions(node, 1)) * sceneScale;
    }
    gatherParts(placed, input, kNodeSpacing);
    return {placed, sceneScale};
}
