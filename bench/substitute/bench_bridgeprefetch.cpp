// AddPearl through the OpenAlex bridge, as the desktop grows a chain: a pearl
// with 250 references and 700 citing works, the limit question answered No,
// against a fake OpenAlex that answers every request after 150 ms and allows
// 30 requests per second. The desktop asks its eleven pages one after the
// other (a retrieve, three reference pages, seven citing pages); with the
// prefetch the bridge has fetched them by the time they are asked. Runs with
// and without prefetch take turns, each on a fresh cache; prints the median
// and spread of the wall time in round trips of 150 ms, and checks that both
// grew the same, complete chain. Target: at most 4 round trips with prefetch.
//
// Then a hot start through the bridge: a Pearl List of six pearls found by
// title search, beside the same searches and adds made one after the other,
// taking turns on fresh caches. The hot start sends each record's search
// while the pearl before it is added, so it waits for one search, not six.
// Checks that both grew the same, complete chain.

#include "chain/MASCitationChain.h"
#include "openalex/BridgeServer.h"
#include "openalex/FakeOpenAlex.h"
#include "service/ServiceSettings.h"
#include "substitute/http/ServiceEndpoint.h"
#include "substitute/openalex/OpenAlexSource.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSettings.h"
#include "common/RunSpread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

constexpr std::int64_t kPearl = 7000;
constexpr int kReferences = 250;
constexpr int kCiting = 700;
constexpr double kRoundTripMs = 150.0;
constexpr int kRounds = 7;
constexpr int kHotPearls = 6;
constexpr std::int64_t kFirstHotPearl = 20000;

struct Run
{
    double ms = 0;
    QStringList chain; // PKs in chain order
    std::int64_t calls = 0;
};

// Grows a chain with grow through a fresh bridge (and cache), timed; a run
// whose grow reports nothing done has no time.
Run grownThroughBridge(const FakeOpenAlex &fake, bool prefetch,
                       const std::function<bool(MASCitationChain &, ScriptedInteraction &)> &grow)
{
    QTemporaryDir dir;
    OpenAlexSource::Options options;
    options.client.baseUrl = fake.url();
    options.client.apiKey = "bench-key";
    options.cachePath = dir.filePath(QStringLiteral("cache.sqlite")).toStdString();
    options.prefetch = prefetch;
    BridgeServer bridge(options);
    ServiceSettings::setSearchServiceURL(bridge.searchServiceURL());
    MASCitationChain chain;
    ScriptedInteraction ui;
    ui.runQtEvents = true;
    QElapsedTimer timer;
    timer.start();
    const bool done = grow(chain, ui);
    Run run;
    run.ms = done ? double(timer.nsecsElapsed()) / 1e6 : 0.0;
    for (qint32 i = 1; i <= chain.Count(); ++i)
        run.chain << chain.GetRecord(i).PK;
    run.calls = bridge.source().upstreamCalls();
    return run;
}

Run addPearl(const FakeOpenAlex &fake, bool prefetch)
{
    return grownThroughBridge(fake, prefetch, [](MASCitationChain &chain, ScriptedInteraction &ui) {
        ui.scriptAnswers({UserInteraction::Answer::No});
        qint32 index = 0;
        qint32 maxCiting = 0;
        return chain.AddPearl(index, QString::number(kPearl), QString(), maxCiting, ui);
    });
}

std::int64_t hotPearlID(int k)
{
    return kFirstHotPearl + std::int64_t(k) * 1000;
}

QString hotPearlTitle(int k)
{
    return QStringLiteral("Hot start pearl number ") + QString::number(k);
}

// Six pearls with 20 references and 30 citing works each, and a Pearl List
// naming them by title and first author; returns the list's path.
QString addHotPearls(FakeOpenAlex &fake, const QTemporaryDir &files)
{
    QFile ris(files.filePath(QStringLiteral("pearls.ris")));
    if (!ris.open(QIODevice::WriteOnly))
        return {};
    for (int k = 0; k < kHotPearls; ++k) {
        const std::int64_t pearl = hotPearlID(k);
        std::vector<std::int64_t> refs;
        for (int i = 1; i <= 20; ++i) {
            refs.push_back(pearl + i);
            fake.addWork(FakeOpenAlex::generatedWork(pearl + i, {}, 50 - i, "Reference " + std::to_string(pearl + i)));
        }
        const std::string title = hotPearlTitle(k).toStdString();
        fake.addWork(FakeOpenAlex::generatedWork(pearl, refs, 30, title));
        for (int i = 1; i <= 30; ++i)
            fake.addWork(FakeOpenAlex::generatedWork(pearl + 500 + i, {pearl}, 100 - i,
                                                     "Citing " + std::to_string(pearl + 500 + i)));
        // generatedWork names its author "Ann Author<id % 97>".
        ris.write(("TY  - JOUR\r\nAU  - Author" + std::to_string(pearl % 97) + ", Ann\r\nTI  - " + title
                   + "\r\nER  - \r\n\r\n")
                      .c_str());
    }
    return ris.fileName();
}

Run hotStart(const FakeOpenAlex &fake, const QString &pearlList)
{
    return grownThroughBridge(fake, true, [&](MASCitationChain &chain, ScriptedInteraction &ui) {
        qint32 maxCiting = 0;
        chain.ImportRIS(pearlList, maxCiting, ui);
        return true;
    });
}

// What the hot start does, one request after the other: each pearl's title
// search, then its add.
Run searchedThenAdded(const FakeOpenAlex &fake)
{
    return grownThroughBridge(fake, true, [](MASCitationChain &chain, ScriptedInteraction &ui) {
        for (int k = 0; k < kHotPearls; ++k) {
            QString author = QStringLiteral("Author") + QString::number(hotPearlID(k) % 97);
            const QString PK = chain.FindPKFromRef(hotPearlTitle(k), author, true, ui);
            qint32 index = 0;
            qint32 maxCiting = 0;
            chain.AddPearl(index, PK, QString(), maxCiting, ui);
        }
        return true;
    });
}

// The hot start beside its searches and adds one after the other; false
// when a run did not do its work.
bool measureHotStart(FakeOpenAlex &fake)
{
    QTemporaryDir files;
    const QString pearlList = addHotPearls(fake, files);
    std::vector<double> hot, sequential;
    QStringList reference;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool fromList : {true, false}) {
            const Run run = fromList ? hotStart(fake, pearlList) : searchedThenAdded(fake);
            if (run.chain.size() != kHotPearls * (1 + 20 + 30) || run.calls == 0) {
                std::fprintf(stderr, "%s grew a chain of %lld records with %lld upstream calls, not %d records\n",
                             fromList ? "the hot start" : "searching and adding",
                             static_cast<long long>(run.chain.size()), static_cast<long long>(run.calls),
                             kHotPearls * 51);
                return false;
            }
            if (reference.isEmpty())
                reference = run.chain;
            if (run.chain != reference) {
                std::fprintf(stderr, "the hot start and its searches and adds grew different chains\n");
                return false;
            }
            (fromList ? hot : sequential).push_back(run.ms / kRoundTripMs);
        }
    }
    const RunSpread h = RunSpread::of(hot);
    const RunSpread q = RunSpread::of(sequential);
    std::printf("Hot start through the bridge: %d pearls found by title, 20 references and 30 citing works each;\n"
                "beside the same searches and adds one after the other; %d interleaved runs each, fresh cache\n",
                kHotPearls, kRounds);
    std::printf("  chain of %lld records, identical both ways\n", static_cast<long long>(reference.size()));
    std::printf("  hot start                      %5.2f round trips (%.2f..%.2f)\n", h.median, h.min, h.max);
    std::printf("  searches and adds in turn      %5.2f round trips (%.2f..%.2f)\n", q.median, q.min, q.max);
    std::printf("  ratio %.3f\n", h.median / q.median);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateTestSettings();
    ServiceSettings::setApplicationID(QString::fromLatin1(ServiceEndpoint::defaultApplicationId));

    FakeOpenAlex fake;
    std::vector<std::int64_t> refs;
    for (int i = 1; i <= kReferences; ++i) {
        refs.push_back(kPearl + i);
        fake.addWork(FakeOpenAlex::generatedWork(kPearl + i, {}, 5000 - i, "Reference " + std::to_string(i)));
    }
    fake.addWork(FakeOpenAlex::generatedWork(kPearl, refs, kCiting, "The pearl"));
    for (int i = 1; i <= kCiting; ++i)
        fake.addWork(FakeOpenAlex::generatedWork(kPearl + 100000 + i, {kPearl}, 20000 - i, "Citing " + std::to_string(i)));
    fake.setDelay(150ms);
    fake.setPerSecondCap(30);
    fake.setDailyCredits(10000); // a free key: 30 requests per second

    std::vector<double> with, without;
    QStringList reference;
    std::int64_t callsWith = 0, callsWithout = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool prefetch : {true, false}) {
            const Run run = addPearl(fake, prefetch);
            if (run.ms == 0.0) {
                std::fprintf(stderr, "AddPearl was refused\n");
                return 2;
            }
            // A chain without all its links, or one grown without asking
            // OpenAlex, would time something else.
            if (run.chain.size() != 1 + kReferences + kCiting || run.calls == 0) {
                std::fprintf(stderr, "AddPearl grew a chain of %lld records with %lld upstream calls, not %d records\n",
                             static_cast<long long>(run.chain.size()), static_cast<long long>(run.calls),
                             1 + kReferences + kCiting);
                return 2;
            }
            if (reference.isEmpty())
                reference = run.chain;
            if (run.chain != reference) {
                std::fprintf(stderr, "the chains with and without prefetch differ\n");
                return 2;
            }
            (prefetch ? with : without).push_back(run.ms / kRoundTripMs);
            (prefetch ? callsWith : callsWithout) = run.calls;
        }
    }
    const RunSpread w = RunSpread::of(with);
    const RunSpread wo = RunSpread::of(without);
    std::printf("AddPearl through the bridge: %d references, %d citing works, limit declined;\n"
                "fake OpenAlex answering after %.0f ms, 30 requests/s; %d interleaved runs each, fresh cache\n",
                kReferences, kCiting, kRoundTripMs, kRounds);
    std::printf("  chain of %lld records (the pearl, every reference and every citing work), identical with and "
                "without prefetch\n",
                static_cast<long long>(reference.size()));
    std::printf("  with prefetch     %5.2f round trips (%.2f..%.2f), %lld upstream calls\n", w.median, w.min, w.max,
                static_cast<long long>(callsWith));
    std::printf("  without prefetch  %5.2f round trips (%.2f..%.2f), %lld upstream calls\n", wo.median, wo.min,
                wo.max, static_cast<long long>(callsWithout));
    std::printf("  ratio with/without %.3f\n", w.median / wo.median);
    std::printf("  runs with prefetch, in order:");
    for (const double value : with)
        std::printf(" %.2f", value);
    std::printf("\n");
    std::printf("  most requests OpenAlex saw in one second: %d (cap 30)\n", fake.mostInOneSecond());
    std::printf("target (at most 4 round trips with prefetch): %s\n", w.median <= 4.0 ? "met" : "MISSED");
    return measureHotStart(fake) ? 0 : 2;
}
