#pragma once

#include "ui/network/ChainNetwork.h"

#include <QList>
#include <QPointF>
#include <optional>

// Node positions for a network, from igraph's Fruchterman-Reingold layout.
// Works on plain values only, so it runs in a worker thread on a copy of the
// network. Nodes with a known position keep it exactly; the others are placed
// around them, starting next to the neighbours they already have.
class NetworkLayout
{
public:
    struct Input
    {
        int nodeCount = 0;
        QList<ChainNetwork::Edge> edges;
        // One entry per node: the position to keep, or none for a free node.
        QList<std::optional<QPointF>> kept;
        // Same input, same seed: same positions.
        quint32 seed = 1;
        // Scene units per unit of igraph's layout. 0 picks one that gives
        // every node about kNodeSpacing squared of room; a layout that keeps
        // nodes must use the scale of the layout they were placed by.
        double scale = 0;
    };

    struct Result
    {
        QList<QPointF> positions;
        double scale = 0;
    };

    // Scene units of room around one node, about.
    static constexpr double kNodeSpacing = 40.0;

    static Result compute(const Input &input);
};
