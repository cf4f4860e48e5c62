// AddPearl of J93-2004 (770 citing papers, the limit question answered No)
// and a hot start (ImportRIS of data/hot-start-acl.ris) against the local
// substitute service, each beside the same requests made bare with the same
// client, one after another: no decoding, no merging. AddPearl is also set
// beside its requests bare with the pages two in flight, as it sends them.
// The runs take turns (AddPearl, its bare requests both ways, the hot start,
// its bare requests), first on the machine as it is, then with all but two
// processors kept busy by a load process that the benchmark starts and
// stops itself. Prints medians with the spread
// (min..max) of the runs, the ratios of each run with the range in which
// their median lies at 95% confidence, the share of the AddPearl time that
// decoding the answers takes, and how many processors were busy meanwhile.
// Targets: AddPearl at most 1.25 times its bare requests, the hot start at
// most 1.5 times its bare requests.

#include "BenchService.h"
#include "chain/MASCitationChain.h"
#include "service/ResultSet.h"
#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "support/TestSettings.h"
#include "common/ProcessorUse.h"
#include "common/RunSpread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

const QString kTreebank = QStringLiteral("109320040"); // J93-2004
const QString kHotStart = QStringLiteral(QUARLEN_SOURCE_DIR "/data/hot-start-acl.ris");
// Enough runs that the range of the loaded AddPearl ratio's median, whose
// single runs spread from half to twice or three times it, narrows to about
// two hundredths either side; "--runs N" asks for another number.
constexpr int kDefaultRuns = 301;
// The load process ends by itself this long after the time the runs need
// (a tenth of a second each) should the benchmark not stop it.
constexpr int kLoadSecondsBeyondRuns = 120;

QString shown(const RunSpread &s, const char *format)
{
    return QString::asprintf(format, s.median) + QStringLiteral(" [") + QString::asprintf(format, s.min)
        + QStringLiteral("..") + QString::asprintf(format, s.max) + u']';
}

double millisecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// One AddPearl on a fresh chain; 0 when it was refused.
double timeAddPearl(qint32 &chainSize)
{
    MASCitationChain chain;
    ScriptedInteraction ui;
    ui.scriptAnswers({UserInteraction::Answer::No});
    qint32 index = 0;
    qint32 maxCiting = 0;
    QElapsedTimer timer;
    timer.start();
    const bool added = chain.AddPearl(index, kTreebank, QString(), maxCiting, ui);
    const double ms = millisecondsSince(timer);
    chainSize = chain.Count();
    return added ? ms : 0.0;
}

// An answer with results or with none, not one refusing the request.
bool answeredInFull(const ResultSet &results)
{
    return results.Data().contains(QLatin1String("\"ResultCode\":0,"));
}

// The requests AddPearl makes, bare; the decoding of their answers is
// timed apart, into decodeMs.
double timeBareAddPearl(int &answered, double &decodeMs)
{
    ScriptedInteraction ui;
    ResultSet results(ui);
    const QString appID = ServiceSettings::applicationID();
    answered = 0;
    decodeMs = 0;
    double requestMs = 0;
    const auto timed = [&](auto &&request) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = request();
        requestMs += millisecondsSince(timer);
        answered += ok && answeredInFull(results) ? 1 : 0;
        timer.start();
        const qsizetype records = results.DecodeResults().size();
        decodeMs += millisecondsSince(timer);
        Q_UNUSED(records)
    };
    timed([&] { return results.RequestMASRetrieve(appID, kTreebank); });
    timed([&] { return results.RequestMASCitedArticles(appID, kTreebank, 1, 100); });
    for (qint32 start = 1; start <= 770; start += 100)
        timed([&] { return results.RequestMASCitingArticles(appID, kTreebank, start, 100); });
    return requestMs;
}

// The same requests bare with the pages two in flight, as AddPearl sends
// them: set beside AddPearl, what its decoding and merging cost once the
// requests overlap as its own do.
double timeBareInFlight(int &answered)
{
    ScriptedInteraction ui;
    ResultSet results(ui);
    const QString appID = ServiceSettings::applicationID();
    const QString service = ServiceSettings::requestServiceURL(ui);
    QStringList pages{ResultSet::citedArticlesURL(service, appID, kTreebank, 1, 100)};
    for (qint32 start = 1; start <= 770; start += 100)
        pages.append(ResultSet::citingArticlesURL(service, appID, kTreebank, start, 100));
    answered = 0;
    QElapsedTimer timer;
    timer.start();
    answered += results.RequestMASRetrieve(appID, kTreebank) && answeredInFull(results) ? 1 : 0;
    qsizetype sent = 0;
    const auto sendThrough = [&](qsizetype last) {
        for (; sent <= last && sent < pages.size(); ++sent)
            results.sendAhead(pages.at(sent));
    };
    for (qsizetype k = 0; k < pages.size(); ++k) {
        sendThrough(k + 1);
        const bool ok = results.HttpRequest(pages.at(k), ResultSet::kRequestWait);
        sendThrough(k + 2);
        answered += ok && answeredInFull(results) ? 1 : 0;
    }
    return millisecondsSince(timer);
}

// One hot start on a fresh chain; its pearls are counted.
double timeHotStart(int &pearls)
{
    MASCitationChain chain;
    ScriptedInteraction ui; // Yes to every limit question, as most users answer
    qint32 maxCiting = 0;
    QElapsedTimer timer;
    timer.start();
    chain.ImportRIS(kHotStart, maxCiting, ui);
    const double ms = millisecondsSince(timer);
    pearls = 0;
    for (qint32 i = 1; i <= chain.Count(); ++i)
        pearls += chain.GetRecord(i).IsPearl ? 1 : 0;
    return ms;
}

double timeBareRequests(const QStringList &urls, int &answered)
{
    ScriptedInteraction ui;
    ResultSet results(ui);
    answered = 0;
    double requestMs = 0;
    for (const QString &url : urls) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = results.HttpRequest(url, ResultSet::kRequestWait);
        requestMs += millisecondsSince(timer);
        answered += ok && answeredInFull(results) ? 1 : 0;
    }
    return requestMs;
}

// The hot start's requests as URLs of the service at baseURL. A service of
// its own with one worker logs them, so that every one is in its log once
// the hot start has its answers (see SubstituteService::requestLines); the
// log masks the application ID, which is put back.
QStringList hotStartRequests(const QString &baseURL, int &pearls)
{
    // A log line names the request as "GET <target>" with its own quotes.
    static const QRegularExpression request(QStringLiteral(R"re("GET ([^"\s]+)")re"));
    static const QRegularExpression escaped(QStringLiteral(R"(\\x([0-9A-F]{2}))"));
    SubstituteService recorder(QStringLiteral(QUARLEN_BINARY_DIR), {QStringLiteral("--threads"), QStringLiteral("1")});
    if (!recorder.isRunning())
        return {};
    const QString measuredService = ServiceSettings::searchServiceURL();
    ServiceSettings::setSearchServiceURL(recorder.searchServiceURL());
    const qsizetype before = recorder.requestLines().size();
    timeHotStart(pearls);
    const QStringList lines = recorder.requestLines();
    ServiceSettings::setSearchServiceURL(measuredService);
    QStringList urls;
    for (qsizetype i = before; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = request.match(lines.at(i));
        if (!match.hasMatch())
            continue;
        QString target = match.captured(1);
        QRegularExpressionMatch code;
        while ((code = escaped.match(target)).hasMatch())
            target.replace(code.capturedStart(), 4, QChar(code.captured(1).toInt(nullptr, 16)));
        target.replace(QStringLiteral("AppId=***"), QStringLiteral("AppId=") + ServiceSettings::applicationID());
        urls.append(baseURL + target);
    }
    return urls;
}

// Keeps `workers` processors busy until stopped, for at most `seconds`.
class LoadProcess
{
public:
    bool start(int workers, int seconds)
    {
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
        if (stress.isEmpty() || workers < 1)
            return false;
        m_process.start(stress, {QStringLiteral("--cpu"), QString::number(workers), QStringLiteral("--timeout"),
                                 QString::number(seconds) + u's', QStringLiteral("--quiet")});
        if (!m_process.waitForStarted())
            return false;
        QThread::msleep(500); // its workers are running
        return true;
    }
    ~LoadProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // stress-ng stops its workers on SIGTERM
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

struct Measured
{
    QList<double> addPearl, bareAddPearl, addPearlRatio, decodeShare;
    QList<double> bareInFlight, inFlightRatio;
    QList<double> hotStart, bareHotStart, hotStartRatio;
    ProcessorUse::Busy processors;
};

// `runs` interleaved runs, after one that warms the service's caches.
bool measure(const QStringList &hotStartURLs, int runs, Measured &m)
{
    const ProcessorUse use;
    for (int run = 0; run <= runs; ++run) {
        qint32 chainSize = 0;
        int answered = 0;
        int inFlightAnswered = 0;
        int hotAnswered = 0;
        int pearls = 0;
        double decodeMs = 0;
        const double a = timeAddPearl(chainSize);
        const double b = timeBareAddPearl(answered, decodeMs);
        const double f = timeBareInFlight(inFlightAnswered);
        const double h = timeHotStart(pearls);
        const double hb = timeBareRequests(hotStartURLs, hotAnswered);
        if (a == 0.0 || answered != 10 || inFlightAnswered != 10 || chainSize < 700 || pearls != 8
            || hotAnswered != hotStartURLs.size()) {
            std::fprintf(stderr,
                         "a run did not do its work: AddPearl %s (chain of %d), %d and %d of 10 bare requests "
                         "answered, hot start %d of 8 pearls, %d of %lld of its bare requests answered\n",
                         a == 0.0 ? "refused" : "done", int(chainSize), answered, inFlightAnswered, pearls,
                         hotAnswered, qlonglong(hotStartURLs.size()));
            return false;
        }
        if (run == 0)
            continue;
        m.addPearl.append(a);
        m.bareAddPearl.append(b);
        m.addPearlRatio.append(a / b);
        m.decodeShare.append(100.0 * decodeMs / a);
        m.bareInFlight.append(f);
        m.inFlightRatio.append(a / f);
        m.hotStart.append(h);
        m.bareHotStart.append(hb);
        m.hotStartRatio.append(h / hb);
    }
    m.processors = use.busySinceStart();
    return true;
}

// A ratio against its target. Single runs of a few milliseconds spread
// widely on a loaded machine, so the verdict goes by where the median lies
// at 95% confidence: met when all of that range is within the target,
// missed when the median itself is beyond it, and open in between.
void printRatio(const RunSpread &ratio, double target)
{
    const char *verdict = ratio.medianHigh <= target ? "met"
        : ratio.median > target                      ? "MISSED"
                                                     : "not settled by these runs";
    std::printf("  ratio                                        %s, median within %.3f..%.3f "
                "(target at most %.2f: %s)\n",
                qPrintable(shown(ratio, "%.3f")), ratio.medianLow, ratio.medianHigh, target, verdict);
}

void print(const char *title, const Measured &m, qsizetype hotStartRequests)
{
    std::printf("%s: median [min..max] of %lld interleaved runs\n", title, qlonglong(m.addPearlRatio.size()));
    std::printf("  AddPearl J93-2004 (No to the limit question) %s ms\n", qPrintable(shown(RunSpread::of(m.addPearl), "%.1f")));
    std::printf("  its 10 bare requests                         %s ms\n", qPrintable(shown(RunSpread::of(m.bareAddPearl), "%.1f")));
    printRatio(RunSpread::of(m.addPearlRatio), 1.25);
    std::printf("  decoding the answers, share of AddPearl      %s %%\n", qPrintable(shown(RunSpread::of(m.decodeShare), "%.1f")));
    std::printf("  the 10 bare, pages two in flight as sent    %s ms\n", qPrintable(shown(RunSpread::of(m.bareInFlight), "%.1f")));
    std::printf("  AddPearl beside those                        %s (no target: what the overlap leaves of "
                "decoding and merging)\n",
                qPrintable(shown(RunSpread::of(m.inFlightRatio), "%.3f")));
    std::printf("  hot start of hot-start-acl.ris               %s ms\n", qPrintable(shown(RunSpread::of(m.hotStart), "%.1f")));
    std::printf("  its %lld bare requests                        %s ms\n", qlonglong(hotStartRequests),
                qPrintable(shown(RunSpread::of(m.bareHotStart), "%.1f")));
    printRatio(RunSpread::of(m.hotStartRatio), 1.5);
    if (m.processors.count > 0)
        std::printf("  processors busy on average meanwhile        %.1f of %d (these runs, any load process "
                    "and whatever else ran)\n",
                    m.processors.busy, m.processors.count);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateTestSettings();

    SubstituteService service(QStringLiteral(QUARLEN_BINARY_DIR));
    if (!useBenchService(service))
        return 2;

    int pearls = 0;
    const QStringList hotStartURLs = hotStartRequests(service.baseURL(), pearls);
    if (pearls != 8 || hotStartURLs.isEmpty()) {
        std::fprintf(stderr, "the hot start added %d of 8 pearls with %lld requests\n", pearls,
                     qlonglong(hotStartURLs.size()));
        return 2;
    }

    // "--profile addpearl|hotstart N": only that operation, N times, for a profiler.
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QStringLiteral("--profile")) {
        const bool hot = args.at(2) == QStringLiteral("hotstart");
        for (int i = 0, n = args.at(3).toInt(); i < n; ++i) {
            qint32 chainSize = 0;
            std::printf("%.2f ms\n", hot ? timeHotStart(pearls) : timeAddPearl(chainSize));
        }
        return 0;
    }
    int runs = kDefaultRuns;
    if (args.size() == 3 && args.at(1) == QStringLiteral("--runs")) {
        runs = args.at(2).toInt();
        if (runs < 7) {
            std::fprintf(stderr, "--runs needs a number of at least 7\n");
            return 2;
        }
    }

    Measured quiet;
    if (!measure(hotStartURLs, runs, quiet))
        return 2;
    print("On the machine as it is", quiet, hotStartURLs.size());

    const int workers = QThread::idealThreadCount() - 2;
    if (workers < 1) {
        std::printf("With %d processors none is left to keep busy beside the two the runs use; "
                    "the loaded runs are left out.\n",
                    QThread::idealThreadCount());
        return 0;
    }
    LoadProcess load;
    if (!load.start(workers, runs / 10 + kLoadSecondsBeyondRuns)) {
        std::printf("No load process (stress-ng) could be started; the loaded runs are left out.\n");
        return 0;
    }
    Measured loaded;
    if (!measure(hotStartURLs, runs, loaded))
        return 2;
    print(qPrintable(QStringLiteral("With %1 of %2 processors kept busy by stress-ng")
                         .arg(workers)
                         .arg(QThread::idealThreadCount())),
          loaded, hotStartURLs.size());
    return 0;
}
