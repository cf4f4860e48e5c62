// FindIndex on a chain of 100,000 records: the plain scan against the hash
// index, for PK lookups and title lookups. Prints the time per lookup and
// the ratio; the index should be at least 100 times faster.

#include "SyntheticChain.h"

#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "support/TestSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qint32 kChainSize = 100000;

struct Probe
{
    QString pk;
    QString title;
};

// Nanoseconds per lookup over all probes, repeated until at least 0.3 s passed.
double nsPerLookup(const MASCitationChain &chain, const QList<Probe> &probes, bool byTitle, bool linear,
                   qint64 &checksum)
{
    QElapsedTimer timer;
    timer.start();
    qint64 lookups = 0;
    do {
        for (const Probe &probe : probes) {
            const QString &pk = byTitle ? QString() : probe.pk;
            const QString &title = byTitle ? probe.title : QString();
            const qint32 found = linear ? ChainBuilder::findIndexLinear(chain, pk, QString(), title)
                                        : chain.FindIndex(pk, QString(), title);
            benchmark::DoNotOptimize(found);
            checksum += found;
        }
        lookups += probes.size();
    } while (timer.nsecsElapsed() < 300'000'000);
    return double(timer.nsecsElapsed()) / double(lookups);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateTestSettings();

    MASCitationChain chain;
    growChain(chain, kChainSize);

    // Hits spread over the whole chain, titles asked in another letter case.
    QRandomGenerator random(7);
    QList<Probe> probes;
    for (int i = 0; i < 200; ++i) {
        const ArticleRecord article = syntheticArticle(static_cast<qint32>(random.bounded(1, kChainSize + 1)));
        probes.append({article.PK, article.Title.toUpper()});
    }

    std::printf("FindIndex on a chain of %d records, %lld distinct probes\n", int(kChainSize),
                static_cast<long long>(probes.size()));
    bool allFaster = true;
    for (bool byTitle : {false, true}) {
        qint64 linearSum = 0;
        qint64 indexedSum = 0;
        // The scan is slow: a tenth of the probes keeps the run short.
        const double linearNs = nsPerLookup(chain, probes.first(20), byTitle, true, linearSum);
        const double indexedNs = nsPerLookup(chain, probes, byTitle, false, indexedSum);
        const double ratio = linearNs / indexedNs;
        allFaster = allFaster && ratio >= 100.0;
        std::printf("  %-6s linear %12.1f ns   indexed %8.1f ns   ratio %10.0fx\n", byTitle ? "title" : "PK",
                    linearNs, indexedNs, ratio);
        if (linearSum == 0 || indexedSum == 0)
            return 2;
    }
    std::printf("target (index >= 100x faster): %s\n", allFaster ? "met" : "MISSED");
    return 0;
}
