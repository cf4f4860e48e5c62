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
    };

    // Scene units between two neighbours, about.
    static constexpr double kNodeSpacing = 40.0;

    static QList<QPointF> compute(const Input &input);
};
