#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class MASCitationChain;

// The citation network of a chain as the picture draws it: the pearls, the
// articles linked to at least `minLinks` pearls, an edge from a pearl to each
// article it cites and from each citing article to the pearl it cites. Built
// on the user-interface thread from the chain; a plain value afterwards, so
// the layout can work on a copy in another thread.
class ChainNetwork
{
public:
    enum class NodeKind { Pearl, Cited, Citing, CitedAndCiting };

    struct Node
    {
        qint32 chainIndex = 0;
        // The article's ID: after a new Pearl List the same chain index may
        // name another article.
        QString id;
        NodeKind kind = NodeKind::Cited;
        // Distinct pearls the article is linked to, in either direction.
        int linkCount = 0;
        QString label;   // a short title
        QString tooltip; // the whole summary line
    };

    // Positions in nodes(); `from` cites `to`.
    struct Edge
    {
        int from = 0;
        int to = 0;
        bool operator==(const Edge &) const = default;
    };

    static ChainNetwork build(const MASCitationChain &chain, int minLinks);

    // The smallest threshold (at least 1) whose picture has at most
    // `maxNodes` nodes, pearls counted; pearls are always drawn, so a chain
    // with more pearls than that gets the threshold that leaves the pearls
    // and the articles linked to all of them.
    static int readableMinLinks(const MASCitationChain &chain, int maxNodes = kReadableNodeCount);

    static constexpr int kReadableNodeCount = 300;

    const QList<Node> &nodes() const { return m_nodes; }
    const QList<Edge> &edges() const { return m_edges; }
    int minLinks() const { return m_minLinks; }
    int pearlCount() const { return m_pearlCount; }
    // Position of the node for a chain index, or -1.
    int nodeOf(qint32 chainIndex) const;

    static QString shortTitle(const QString &title);

private:
    QList<Node> m_nodes;
    QList<Edge> m_edges;
    int m_minLinks = 1;
    int m_pearlCount = 0;
};
