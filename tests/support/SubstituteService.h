#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryFile>

// Runs the real substitute search service (mas-substitute) for a test, on a
// free port of 127.0.0.1, serving the corpus database of the build:
//
//     SubstituteService service(QStringLiteral(QUARLEN_BINARY_DIR));
//     QVERIFY2(service.isRunning(), qPrintable(service.errorText()));
//     settings.setSearchServiceURL(service.searchServiceURL());
//
// QUARLEN_BINARY_DIR is defined for every test target by quarlen_add_test;
// a test that uses this class adds dependencies on mas-substitute and
// quarlen_corpus_db. The process is killed when the object goes.
class SubstituteService
{
public:
    // database: the file to serve; the corpus database of the build when empty.
    explicit SubstituteService(const QString &binaryDir, const QStringList &extraArguments = {},
                               const QString &database = {});
    ~SubstituteService();
    SubstituteService(const SubstituteService &) = delete;
    SubstituteService &operator=(const SubstituteService &) = delete;

    bool isRunning() const;
    // Why the service is not running (empty while it runs).
    QString errorText() const { return m_error; }

    // "http://127.0.0.1:PORT"
    QString baseURL() const { return m_baseURL; }
    // "http://127.0.0.1:PORT/json.svc/search", the value for SearchServiceURL.
    QString searchServiceURL() const;

    // The application ID the service accepts by default.
    static QString defaultApplicationID();

    // Everything the service wrote to standard error so far (its request log).
    QString logText();
    // The log's lines, with those of every request answered before this
    // call. The service logs a request after answering it, so a line can
    // still be on its way when the client has its answer: this asks a
    // request of its own and waits for the answer first. Exact for a service
    // started with "--threads 1", whose one worker answers and logs requests
    // one after another in the order they came; the request of its own is
    // not among the lines.
    QStringList requestLines();
    qint64 processId() const;

private:
    QProcess m_process;
    QString m_baseURL;
    QString m_error;
    // The request log goes to a file: a pipe nobody reads would fill up and
    // stall the service.
    QTemporaryFile m_logFile;
};
