// AddPearl through the OpenAlex bridge, as the desktop grows a chain: a pearl
// with 250 references and 700 citing works, the limit question answered No,
// against a fake OpenAlex that answers every request after 150 ms and allows
// 30 requests per second. The desktop asks its eleven pages one after the
// other (a retrieve, three reference pages, seven citing pages); with the
// prefetch the bridge has fetched them by the time they are asked. Runs with
// and without prefetch take turns, each on a fresh cache; prints the median
// and spread of the wall time in round trips of 150 ms, and checks that both
// grew the same, complete chain. Target: at most 4 round trips with prefetch.

#include "../chain/BenchSettings.h"
#include "chain/MASCitationChain.h"
#include "openalex/BridgeServer.h"
#include "openalex/FakeOpenAlex.h"
#include "service/ServiceSettings.h"
#include "substitute/http/ServiceEndpoint.h"
#include "substitute/openalex/OpenAlexSource.h"
#include "support/ScriptedInteraction.h"
#include "common/RunSpread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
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

struct Run
{
    double ms = 0;
    QStringList chain; // PKs in chain order
    std::int64_t calls = 0;
};

Run addPearl(const FakeOpenAlex &fake, bool prefetch)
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
    ui.scriptAnswers({UserInteraction::Answer::No});
    qint32 index = 0;
    qint32 maxCiting = 0;
    QElapsedTimer timer;
    timer.start();
    const bool added = chain.AddPearl(index, QString::number(kPearl), QString(), maxCiting, ui);
    Run run;
    run.ms = added ? double(timer.nsecsElapsed()) / 1e6 : 0.0;
    for (qint32 i = 1; i <= chain.Count(); ++i)
        run.chain << chain.GetRecord(i).PK;
    run.calls = bridge.source().upstreamCalls();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateBenchSettings();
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
    return 0;
}
