/*
 * Reads the records of a citation chain and turns those worth drawing into nodes and their pearl
 * links into edges. build() works in two passes, nodes first and edges second, because a link may
 * point to an article that comes later in the chain. readableMinLinks() applies the same drawing
 * test to the articles that are not pearls, to find a threshold that suits build().
 */
#include "ui/network/ChainNetwork.h"

#include "chain/MASCitationChain.h"
#include "ui/ChainListModel.h"
#include "ui/LinkedPearls.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// Which pearls an article is linked to, both directions.
struct ArticleLinks
{
    QList<qint32> citedBy; // pearls citing the article
    QList<qint32> cites;   // pearls the article cites

    explicit ArticleLinks(const ArticleRecord &record)
        : citedBy(LinkedPearls(record.CitedByPearls.PearlIndexes).pearls())
        , cites(LinkedPearls(record.CitesPearls.PearlIndexes).pearls())
    {
    }

    // A pearl linked in both directions counts once: citedBy {3, 5} and cites {5, 9} give 3, not
    // 4. Sorting comes first because std::unique() only drops equal neighbours.
    int distinctPearls() const
    {
        QList<qint32> all = citedBy + cites;
        std::sort(all.begin(), all.end());
        return int(std::unique(all.begin(), all.end()) - all.begin());
    }
};

// Drawn where a list shows it: a pearl always, any other article while the
// cited or citing list holds it and it is linked to enough pearls.
bool drawn(const ArticleRecord &record, int linkCount, int minLinks)
{
    if (ChainListModel::lists(ChainListKind::Pearl, record))
        return true;
    return (ChainListModel::lists(ChainListKind::Cited, record) || ChainListModel::lists(ChainListKind::Citing, record))
           && linkCount >= minLinks;
}

// Gives, for example, "Smith (2010). Some Title. Some Journal. Cited 12 times; linked to 1
// pearl."; an empty year or source name is left out along with its punctuation.
QString summaryLine(const ArticleRecord &record, int linkCount)
{
    QString line = record.FirstAuthor;
    if (!record.Year.isEmpty())
        line += QStringLiteral(" (%1)").arg(record.Year);
    if (!line.isEmpty())
        line += QStringLiteral(". ");
    line += record.Title;
    if (!record.SourceName.isEmpty())
        line += QStringLiteral(". ") + record.SourceName;
    line += QStringLiteral(". Cited %1 times; linked to %2 pearl%3.")
                .arg(record.CitationCount)
                .arg(linkCount)
                .arg(linkCount == 1 ? QString() : QStringLiteral("s"));
    return line;
}

} // namespace

// Keeps the first four words, so "A Survey of Deep Learning Methods" becomes "A Survey of Deep"
// plus an ellipsis.
QString ChainNetwork::shortTitle(const QString &title)
{
    constexpr int kWords = 4;
    constexpr int kMaxLength = 32;
    const QStringList words = title.simplified().split(u' ', Qt::SkipEmptyParts);
    QString label = words.mid(0, kWords).join(u' ');
    // One character short of the limit, to leave room for the ellipsis.
    if (label.size() > kMaxLength)
        label = label.left(kMaxLength - 1).trimmed();
    // Compared with the simplified title, so that extra spaces alone do not bring an ellipsis,
    // while either cut does.
    if (label.size() < title.simplified().size())
        label += QChar(0x2026);
    return label;
}

ChainNetwork ChainNetwork::build(const MASCitationChain &chain, int minLinks)
{
    ChainNetwork network;
    // At least 1, so an article that is not a pearl needs a link to be drawn. The last branch of
    // the kind choice below relies on this: with no citedBy, such an article must have cites.
    network.m_minLinks = std::max(1, minLinks);
    QHash<qint32, int> nodeOfIndex;
    QList<ArticleLinks> links;
    const qint32 size = chain.IndexSize();
    // Chain indexes run from 1 to IndexSize() inclusive, while node positions start at 0;
    // nodeOfIndex translates between them.
    for (qint32 index = 1; index <= size; ++index) {
        const ArticleRecord record = chain.GetRecord(index);
        ArticleLinks articleLinks(record);
        const int linkCount = articleLinks.distinctPearls();
        if (!drawn(record, linkCount, network.m_minLinks))
            continue;
        Node node;
        node.chainIndex = index;
        node.id = record.PK;
        if (record.IsPearl) {
            node.kind = NodeKind::Pearl;
            ++network.m_pearlCount;
        } else if (!articleLinks.citedBy.isEmpty() && !articleLinks.cites.isEmpty())
            node.kind = NodeKind::CitedAndCiting;
        else if (!articleLinks.citedBy.isEmpty())
            node.kind = NodeKind::Cited;
        else
            node.kind = NodeKind::Citing;
        node.linkCount = linkCount;
        node.label = shortTitle(record.Title);
        node.tooltip = summaryLine(record, linkCount);
        // The size before the append is the new node's position.
        nodeOfIndex.insert(index, int(network.m_nodes.size()));
        network.m_nodes.append(node);
        // Appended only for drawn articles, in step with m_nodes, so links[i] belongs to
        // m_nodes[i] in the second pass.
        links.append(std::move(articleLinks));
    }

    // A link between two pearls is recorded on both (the cited one's
    // CitedByPearls, the citing one's CitesPearls): one edge.
    QSet<quint64> seen;
    const auto addEdge = [&](int from, int to) {
        if (from == to)
            return;
        // The two positions packed into one number, from in the upper half. Direction counts: 2 to
        // 5 and 5 to 2 have different keys, so two pearls citing each other get two edges.
        const quint64 key = (quint64(quint32(from)) << 32) | quint32(to);
        if (seen.contains(key))
            return;
        seen.insert(key);
        network.m_edges.append({from, to});
    };
    for (int node = 0; node < network.m_nodes.size(); ++node) {
        for (const qint32 pearl : links[node].citedBy) {
            const int from = nodeOfIndex.value(pearl, -1);
            // A listed index that has no node, or whose node is not a pearl, gives no edge.
            if (from >= 0 && network.m_nodes[from].kind == NodeKind::Pearl)
                addEdge(from, node);
        }
        for (const qint32 pearl : links[node].cites) {
            const int to = nodeOfIndex.value(pearl, -1);
            if (to >= 0 && network.m_nodes[to].kind == NodeKind::Pearl)
                addEdge(node, to);
        }
    }
    return network;
}

// Walks down from the highest link count, adding articles while the picture still fits. With 10
// pearls, maxNodes 20 and 30, 6 and 3 articles at 1, 2 and 3 links, it reaches 13 nodes at k = 3
// and 19 at k = 2; k = 1 would make 49, so the result is 2.
int ChainNetwork::readableMinLinks(const MASCitationChain &chain, int maxNodes)
{
    // histogram[c]: articles other than pearls that would be drawn at threshold 1
    // with c linked pearls.
    int pearls = 0;
    QList<int> histogram;
    const qint32 size = chain.IndexSize();
    for (qint32 index = 1; index <= size; ++index) {
        const ArticleRecord record = chain.GetRecord(index);
        if (record.IsPearl) {
            ++pearls;
            continue;
        }
        const int linkCount = ArticleLinks(record).distinctPearls();
        if (!drawn(record, linkCount, 1))
            continue;
        // Grows to make linkCount a valid position; the new counts start at 0.
        if (histogram.size() <= linkCount)
            histogram.resize(linkCount + 1);
        ++histogram[linkCount];
    }
    // Articles drawn at threshold k are those with at least k links.
    int atLeast = 0;
    // One above the highest count found, where no article but the pearls is drawn. It stays so if
    // even the top count does not fit.
    int threshold = int(histogram.size());
    for (int k = int(histogram.size()) - 1; k >= 1; --k) {
        if (pearls + atLeast + histogram[k] > maxNodes)
            break;
        atLeast += histogram[k];
        threshold = k;
    }
    // With no such articles the histogram is empty and the threshold 0, which is raised to 1 here.
    return std::max(1, threshold);
}

// Searches from the start on each call, since the index table of build() is not kept.
int ChainNetwork::nodeOf(qint32 chainIndex) const
{
    for (int node = 0; node < m_nodes.size(); ++node) {
        if (m_nodes[node].chainIndex == chainIndex)
            return node;
    }
    return -1;
}
