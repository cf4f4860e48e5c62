// Merging decoded pages of 100 articles into a chain of 100,000 records, once
// with FindIndex as a plain scan and once with the hash index. Prints both
// times and their ratio (target: the index at least 100 times faster) and
// checks that both chains end up identical.

#include "SyntheticChain.h"

#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "support/TestSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>

#include <cstdio>

namespace {

constexpr qint32 kChainSize = 100000;
constexpr qint32 kPearl = 1;
constexpr int kPages = 2;

// A page as the service would send it: half already in the chain (found by
// PK), a fifth under a new ID with the title in capitals, the rest new.
QList<ArticleRecord> page(QRandomGenerator &random, int pageNumber)
{
    QList<ArticleRecord> articles;
    for (int i = 0; i < 100; ++i) {
        const qint32 known = static_cast<qint32>(random.bounded(2, kChainSize + 1));
        if (i % 10 < 5) {
            articles.append(syntheticArticle(known));
        } else if (i % 10 < 7) {
            ArticleRecord renamed = syntheticArticle(known);
            renamed.PK = QStringLiteral("R%1-%2").arg(pageNumber).arg(i);
            renamed.Title = renamed.Title.toUpper();
            articles.append(renamed);
        } else {
            articles.append(syntheticArticle(kChainSize + 1000 * pageNumber + i));
        }
    }
    return articles;
}

qint64 mergeAll(MASCitationChain &chain, const QList<QList<ArticleRecord>> &pages)
{
    ChainBuilder::raiseStaleCounts(chain);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < pages.size(); ++i) {
        if (i % 2 == 0)
            ChainBuilder::mergeCited(chain, pages[i], kPearl);
        else
            ChainBuilder::mergeCiting(chain, pages[i], kPearl);
    }
    return timer.nsecsElapsed();
}

void growWithPearl(MASCitationChain &chain)
{
    growChain(chain, kChainSize);
    ChainBuilder::setPearl(chain, kPearl);
    // earlier runs left links for the stale counts to renew
    for (qint32 i = 2; i <= kChainSize; i += 3)
        ChainBuilder::linkCitedBy(chain, i, 2 + i % 7);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateTestSettings();

    QRandomGenerator random(11);
    QList<QList<ArticleRecord>> pages;
    for (int i = 0; i < kPages; ++i)
        pages.append(page(random, i));

    MASCitationChain linearChain;
    growWithPearl(linearChain);
    ChainBuilder::setLinearLookup(linearChain, true);
    MASCitationChain indexedChain;
    growWithPearl(indexedChain);

    const qint64 linearNs = mergeAll(linearChain, pages);
    const qint64 indexedNs = mergeAll(indexedChain, pages);
    const bool identical = ChainBuilder::records(linearChain) == ChainBuilder::records(indexedChain);

    const double ratio = double(linearNs) / double(indexedNs);
    std::printf("Merging %d pages of 100 articles into a chain of %d records (now %d)\n", kPages,
                int(kChainSize), int(indexedChain.Count()));
    std::printf("  linear FindIndex  %10.3f ms per page\n", double(linearNs) / 1e6 / kPages);
    std::printf("  indexed FindIndex %10.3f ms per page\n", double(indexedNs) / 1e6 / kPages);
    std::printf("  ratio %.0fx, chains identical: %s\n", ratio, identical ? "yes" : "NO");
    std::printf("target (index >= 100x faster, identical chains): %s\n",
                ratio >= 100.0 && identical ? "met" : "MISSED");
    return identical ? 0 : 1;
}
