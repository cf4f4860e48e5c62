/*
 * Works out which search-service process the current settings call for, runs it as a child process
 * and hands out the address its first output line announces. A request enters through
 * searchServiceURL and ensureRunning, which compares a fresh plan with the one the live process
 * was started with, then reuses that process, repeats a recent failure, or stops the old process
 * and calls start. The process, its plan and its URL are set together at the end of a successful
 * start and cleared together in stop, so they describe the same process. Starting and stopping
 * block the calling thread.
 */
#include "service/ServiceLauncher.h"

#include "chain/UserInteraction.h"
#include "service/OpenAlexKey.h"
#include "service/ServiceSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const auto kListeningPrefix = "listening on "_ba;
// In bytes; bounds both the address line read from the service and the tail of the log that
// lastLogLine reads.
constexpr qint64 kLongestLine = 4096;

// The address in the service's first line, when it is one of this computer's.
QString requestAddress(const QByteArray &line)
{
    if (!line.startsWith(kListeningPrefix))
        return {};
    const QUrl url(QString::fromUtf8(line.mid(kListeningPrefix.size()).trimmed()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "http"_L1 || url.port() <= 0 || !url.path().isEmpty())
        return {};
    // QHostAddress parses only numeric addresses, so a host name such as "localhost" is refused as
    // well.
    if (!QHostAddress(url.host()).isLoopback())
        return {};
    return url.toString() + "/json.svc/search"_L1;
}

ServiceLauncher::Outcome failed(const QString &problem)
{
    ServiceLauncher::Outcome outcome;
    outcome.problem = problem;
    return outcome;
}

} // namespace

ServiceLauncher::ServiceLauncher(ServiceLocation location) : m_location(std::move(location)) {}

ServiceLauncher::~ServiceLauncher()
{
    // Destroying a running QProcess kills it; stopping first gives the service the chance to end
    // by itself.
    stop();
}

QString ServiceLauncher::keyVariable()
{
    return u"QUARLEN_OPENALEX_KEY"_s;
}

QString ServiceLauncher::logFile() const
{
    return QDir(m_location.dataFolder).filePath(u"mas-substitute.log"_s);
}

ServiceLauncher::Plan ServiceLauncher::plan() const
{
    Plan plan;
    const ServiceSettings::DataSource source = ServiceSettings::dataSource();
    if (source == ServiceSettings::DataSource::OtherService) {
        plan.problem = u"another service answers the requests"_s;
        return plan;
    }
    if (!QFileInfo(m_location.program).isExecutable()) {
        plan.problem = u"the service program %1 is missing"_s.arg(QDir::toNativeSeparators(m_location.program));
        return plan;
    }
    plan.program = m_location.program;
    // Port 0 lets the system pick a free port, which is why start has to read the real address
    // from the output.
    const QString listen = u"127.0.0.1:0"_s;
    switch (source) {
    case ServiceSettings::DataSource::AclAnthology:
        if (!QFileInfo(m_location.corpusDatabase).isFile()) {
            // Drops the program set above, so that a plan with a problem carries nothing else.
            plan = {};
            plan.problem = u"the corpus database %1 is missing"_s.arg(
                QDir::toNativeSeparators(m_location.corpusDatabase));
            return plan;
        }
        plan.arguments = {u"serve"_s, u"--db"_s, m_location.corpusDatabase, u"--listen"_s, listen};
        return plan;
    case ServiceSettings::DataSource::OpenAlex: {
        plan.arguments = {u"bridge"_s, u"--listen"_s, listen, u"--cache"_s,
                          QDir(m_location.dataFolder).filePath(u"openalex-cache.sqlite"_s)};
        if (const QString upstream = ServiceSettings::openAlexURL(); !upstream.isEmpty())
            plan.arguments << u"--openalex-url"_s << upstream;
        if (ServiceSettings::openAlexOffline())
            plan.arguments.append(u"--offline"_s);
        // A key that cannot be read does not block the start: it becomes a notice, not a problem.
        // Plan's comparison includes the key, so a changed key restarts the service, but leaves
        // out the notice, so its coming and going does not.
        const OpenAlexKey::Read key = OpenAlexKey::read();
        plan.key = key.key;
        plan.keyNotice = key.problem;
        return plan;
    }
    case ServiceSettings::DataSource::OtherService:
        break;
    }
    return plan;
}

bool ServiceLauncher::isRunning() const
{
    if (!m_process || m_process->state() != QProcess::Running)
        return false;
    // Takes note of an end the event loop has not reported yet.
    m_process->waitForFinished(0);
    return m_process->state() == QProcess::Running;
}

qint64 ServiceLauncher::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

void ServiceLauncher::stop()
{
    if (!m_process)
        return;
    // The waits below can emit signals; nothing connected to the process should run while it is
    // being ended.
    m_process->disconnect();
    if (m_process->state() != QProcess::NotRunning) {
        // The service stops cleanly on SIGTERM; one that does not is killed.
        m_process->terminate();
        // Each of the two waits lasts at most five seconds, so stopping can block for about ten.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    m_url.clear();
    m_running = {};
}

QString ServiceLauncher::lastLogLine(qint64 from) const
{
    QFile log(logFile());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return {};
    // Only the end matters; the service's lines never carry the key.
    const qint64 tail = qMax(from, log.size() - kLongestLine);
    // Never goes back before from, so lines of an earlier start are not quoted. With from 1000, a
    // log of 10000 bytes is read from 5904 and one of 3000 bytes from 1000.
    log.seek(tail);
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    // Splitting an empty array still gives one empty element, so constLast is valid for an empty
    // log.
    return QString::fromUtf8(lines.constLast()).trimmed();
}

ServiceLauncher::Outcome ServiceLauncher::start(const Plan &plan)
{
    if (!QDir().mkpath(m_location.dataFolder))
        return failed(u"the data folder %1 cannot be made"_s.arg(QDir::toNativeSeparators(m_location.dataFolder)));

    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A key in the plan replaces an inherited one. Without one, the bridge keeps whatever the
    // variable holds in the inherited environment, and any other command has it removed.
    if (!plan.key.isEmpty())
        environment.insert(keyVariable(), plan.key);
    else if (plan.arguments.value(0) != "bridge"_L1)
        environment.remove(keyVariable());
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    // Marks where this start's log lines begin: 0 when the log is about to be emptied, its present
    // size when it is appended to.
    const qint64 logStart = m_logStarted ? QFileInfo(logFile()).size() : 0;
    process->setStandardErrorFile(logFile(), m_logStarted ? QIODevice::Append : QIODevice::Truncate);
    m_logStarted = true;
#ifdef Q_OS_LINUX
    // The service ends with the program, also when the program dies without
    // stopping it.
    const pid_t parent = getpid();
    // Runs in the child between fork and exec, so only async-signal-safe calls belong here. The
    // parent check covers a program that died before prctl took effect, for which no signal would
    // come.
    process->setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
    });
#endif
    process->setProgram(plan.program);
    process->setArguments(plan.arguments);

    QElapsedTimer waited;
    waited.start();
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(m_startTimeLimit))
        return failed(u"it could not be started (%1)"_s.arg(process->errorString()));

    // Waits in slices of 1 to 100 ms: with a limit of 15000, 14950 ms elapsed leaves a slice of
    // 50. The lower bound matters because a negative timeout would wait without end.
    while (!process->canReadLine() && process->state() == QProcess::Running
           && waited.elapsed() < m_startTimeLimit)
        process->waitForReadyRead(int(qBound(qint64(1), m_startTimeLimit - waited.elapsed(), qint64(100))));

    if (!process->canReadLine()) {
        QString problem;
        if (process->state() == QProcess::Running) {
            problem = u"it did not report its address within %1 seconds"_s.arg(m_startTimeLimit / 1000.0);
            process->kill();
            process->waitForFinished(5000);
        } else {
            problem = process->exitStatus() == QProcess::CrashExit
                ? u"it ended before it was ready"_s
                : u"it ended before it was ready, with exit code %1"_s.arg(process->exitCode());
        }
        if (const QString said = lastLogLine(logStart); !said.isEmpty())
            problem += u"; it said: "_s + said;
        return failed(problem);
    }

    const QString url = requestAddress(process->readLine(kLongestLine).trimmed());
    if (url.isEmpty()) {
        process->kill();
        process->waitForFinished(5000);
        return failed(u"it did not report an address on this computer"_s);
    }
    if (process->state() != QProcess::Running)
        return failed(u"it ended right after it was ready"_s);
    // Nothing else it prints is needed; reading it keeps the pipe from
    // filling up and stalling the service.
    QProcess *running = process.get();
    // The process is also the context object, so the connection goes with it. Moving the
    // unique_ptr below does not move the QProcess, so the captured pointer stays valid.
    QObject::connect(running, &QProcess::readyReadStandardOutput, running,
                     [running] { running->readAllStandardOutput(); });
    m_process = std::move(process);
    m_running = plan;
    m_url = url;
    Outcome outcome;
    outcome.url = url;
    return outcome;
}

ServiceLauncher::Outcome ServiceLauncher::ensureRunning()
{
    const Plan wanted = plan();
    if (isRunning() && wanted == m_running)
        return {m_url, {}, false, wanted.keyNotice};
    // Only the same plan is held back; changed settings are tried at once. With a pause of 15000
    // ms, a request 6000 ms after the failure gets the stored problem, and one at 15000 ms starts
    // again.
    if (!m_failure.isEmpty() && wanted == m_failedPlan && m_sinceFailure.elapsed() < m_retryPause)
        return {{}, m_failure, false, wanted.keyNotice};

    // Also done when the new plan has a problem, since a process still running serves settings
    // that no longer apply.
    stop();
    Outcome outcome = wanted.problem.isEmpty() ? start(wanted) : failed(wanted.problem);
    outcome.fresh = true;
    outcome.keyNotice = wanted.keyNotice;
    if (outcome.problem.isEmpty()) {
        m_failure.clear();
        m_failedPlan = {};
    } else {
        m_failure = outcome.problem;
        m_failedPlan = wanted;
        // Counted from the end of the attempt, so time spent waiting for the service does not
        // shorten the pause.
        m_sinceFailure.start();
    }
    return outcome;
}

QString ServiceLauncher::searchServiceURL(UserInteraction &CallingForm)
{
    const Outcome outcome = ensureRunning();
    if (!outcome.keyNotice.isEmpty())
        CallingForm.showMessage(outcome.keyNotice, {}, UserInteraction::Icon::Warning, UserInteraction::Buttons::Ok);
    // A repeated problem is not fresh, so the user sees one message per attempt, while the caller
    // gets an empty URL each time.
    if (outcome.fresh && !outcome.problem.isEmpty()) {
        QString problem = outcome.problem;
        if (!problem.endsWith(u'.'))
            problem += u'.';
        CallingForm.showMessage(
            u"Quarlen Search could not start its search service for %1: %2\n\nThe service's messages are "
            "in %3. Requests fail until it starts; choose another data source in Session > Settings... if "
            "it does not."_s.arg(ServiceSettings::dataSourceName(), problem, QDir::toNativeSeparators(logFile())),
            {}, UserInteraction::Icon::Error, UserInteraction::Buttons::Ok);
    }
    return outcome.url;
}
