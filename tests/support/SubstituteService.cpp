/*
 * Starts the service as a child process in the constructor, reads the address it listens on from
 * its first line of output and builds the URLs from that. A step that fails leaves its reason in
 * m_error and returns early, so callers ask isRunning() before they use a URL. The log file ties
 * the rest together: the child writes its standard error there, and logText() and requestLines()
 * read it back by name.
 */
#include "support/SubstituteService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

SubstituteService::SubstituteService(const QString &binaryDir, const QStringList &extraArguments,
                                     const QString &servedDatabase)
{
    const QDir dir(binaryDir);
    const QString program = dir.filePath(QStringLiteral("substitute/mas-substitute"));
    const QString database =
        servedDatabase.isEmpty() ? dir.filePath(QStringLiteral("data/corpus.sqlite")) : servedDatabase;
    if (!QFileInfo::exists(program) || !QFileInfo::exists(database)) {
        m_error = QStringLiteral("%1 or %2 is missing: build the targets mas-substitute and quarlen_corpus_db")
                      .arg(program, database);
        return;
    }
    if (!m_logFile.open()) {
        m_error = QStringLiteral("cannot create a log file: %1").arg(m_logFile.errorString());
        return;
    }
    // A temporary file gets its name when it is opened, so open() has to come before this.
    m_process.setStandardErrorFile(m_logFile.fileName());
    // The service goes with the test even when the test dies without
    // running this object's destructor (a crash, an abort).
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.setProgram(program);
    // Port 0 lets the system pick a free port, so tests can run side by side.
    m_process.setArguments(QStringList{QStringLiteral("serve"), QStringLiteral("--db"), database,
                                       QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}
                           + extraArguments);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return;
    }
    // The first line on standard output names the address.
    QElapsedTimer timer;
    timer.start();
    // Ends on a whole line, on the child's exit or after 10 seconds; without a line the prefix
    // check below fails.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && timer.elapsed() < 10000)
        m_process.waitForReadyRead(100);
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    if (!line.startsWith(prefix)) {
        // The child is ended before logText() is called, so the error text holds all it wrote.
        m_process.kill();
        m_process.waitForFinished(2000);
        m_error = QStringLiteral("mas-substitute did not report its address; it said: %1 %2").arg(line, logText());
        return;
    }
    m_baseURL = line.mid(prefix.size());
}

SubstituteService::~SubstituteService()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SubstituteService::isRunning() const
{
    return m_error.isEmpty() && m_process.state() == QProcess::Running;
}

QString SubstituteService::searchServiceURL() const
{
    return m_baseURL + QStringLiteral("/json.svc/search");
}

QString SubstituteService::defaultApplicationID()
{
    return QStringLiteral("7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA");
}

QString SubstituteService::logText()
{
    QFile log(m_logFile.fileName());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll());
}

QStringList SubstituteService::requestLines()
{
    static const QByteArray barrier = "LogBarrier=1";
    const QUrl base(m_baseURL);
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (socket.waitForConnected(10000)) {
        // "Connection: close" makes the service hang up after its answer, and the loop below waits
        // for that, not for the content.
        socket.write("GET /json.svc/search?" + barrier + " HTTP/1.1\r\nConnection: close\r\n\r\n");
        QElapsedTimer guard;
        guard.start();
        while (socket.state() == QAbstractSocket::ConnectedState && guard.elapsed() < 30000)
            socket.waitForReadyRead(100);
    }
    QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The marker also takes out the lines that earlier calls of this method left in the log.
    lines.removeIf([](const QString &line) { return line.contains(QLatin1String(barrier)); });
    return lines;
}

qint64 SubstituteService::processId() const
{
    return m_process.processId();
}
