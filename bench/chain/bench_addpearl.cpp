// AddPearl of J93-2004 (770 citing papers, the limit question answered No)
// against the local substitute service, beside the same ten requests made
// bare with the same client: its record, one page of references and eight
// pages of citing articles, with no decoding or merging. Prints the median
// wall times and their ratio; target: AddPearl at most 1.25 times the bare
// requests.

#include "BenchSettings.h"
#include "chain/MASCitationChain.h"
#include "service/ResultSet.h"
#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>

namespace {

const QString kTreebank = QStringLiteral("109320040"); // J93-2004
constexpr int kRounds = 15;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds for one AddPearl on a fresh chain; 0 when it was refused.
double timeAddPearl(qint32 &chainSize)
{
    MASCitationChain chain;
    ScriptedInteraction ui;
    ui.runQtEvents = true;
    ui.scriptAnswers({UserInteraction::Answer::No});
    qint32 index = 0;
    qint32 maxCiting = 0;
    QElapsedTimer timer;
    timer.start();
    const bool added = chain.AddPearl(index, kTreebank, QString(), maxCiting, ui);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    chainSize = chain.Count();
    return added ? ms : 0.0;
}

// Milliseconds for the same ten requests; counts the answered ones.
double timeBareRequests(int &answered)
{
    ScriptedInteraction ui;
    ResultSet retrieval(ui);
    ResultSet cited(ui);
    ResultSet citing(ui);
    const QString appID = ServiceSettings::applicationID();
    answered = 0;
    QElapsedTimer timer;
    timer.start();
    answered += retrieval.RequestMASRetrieve(appID, kTreebank);
    answered += cited.RequestMASCitedArticles(appID, kTreebank, 1, 100);
    for (qint32 start = 1; start <= 770; start += 100)
        answered += citing.RequestMASCitingArticles(appID, kTreebank, start, 100);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateBenchSettings();

    SubstituteService service(QStringLiteral(QUARLEN_BINARY_DIR));
    if (!service.isRunning()) {
        std::fprintf(stderr, "mas-substitute did not start: %s\n", qPrintable(service.errorText()));
        return 2;
    }
    ServiceSettings::setSearchServiceURL(service.searchServiceURL());
    ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());

    QList<double> addPearl;
    QList<double> bare;
    qint32 chainSize = 0;
    int answered = 0;
    for (int round = 0; round < kRounds + 1; ++round) {
        const double a = timeAddPearl(chainSize);
        const double b = timeBareRequests(answered);
        if (a == 0.0 || answered != 10) {
            std::fprintf(stderr, "a request failed (AddPearl %s, %d of 10 bare requests answered)\n",
                         a == 0.0 ? "refused" : "done", answered);
            return 2;
        }
        if (round > 0) { // the first round warms up the service's caches
            addPearl.append(a);
            bare.append(b);
        }
    }

    const double addMs = median(addPearl);
    const double bareMs = median(bare);
    const double ratio = addMs / bareMs;
    std::printf("AddPearl J93-2004 (No to the limit question, chain of %d records), median of %d rounds\n",
                int(chainSize), kRounds);
    std::printf("  AddPearl            %8.2f ms\n", addMs);
    std::printf("  10 bare requests    %8.2f ms\n", bareMs);
    std::printf("  ratio %.3f\n", ratio);
    std::printf("target (AddPearl <= 1.25 x bare requests): %s\n", ratio <= 1.25 ? "met" : "MISSED");
    return 0;
}
