#pragma once

#include "service/LocalSearchService.h"
#include "service/ServiceLocation.h"

#include <QElapsedTimer>
#include <QStringList>
#include <memory>

class QProcess;

// Runs mas-substitute for the data source chosen in the settings: `serve`
// over the shipped corpus, or `bridge` to OpenAlex with its cache in the
// user's data folder. The service listens on a free port of 127.0.0.1; its
// first line on standard output names the address, its log goes to
// mas-substitute.log in the data folder.
//
// The service is started on the first request and kept for the run; a
// request after the settings changed starts the one they now ask for, and a
// request after the service ended starts it again. A start that fails is
// reported and not tried again for kRetryPause, so a long operation making
// many requests meanwhile fails at once instead of waiting each time. The
// service is stopped when this object goes, and also ends when the program
// dies without stopping it.
//
// The OpenAlex key reaches the service only in its environment
// (QUARLEN_OPENALEX_KEY), never on its command line, which every user of the
// computer can read.
class ServiceLauncher : public LocalSearchService
{
public:
    explicit ServiceLauncher(ServiceLocation location);
    ~ServiceLauncher() override;
    ServiceLauncher(const ServiceLauncher &) = delete;
    ServiceLauncher &operator=(const ServiceLauncher &) = delete;

    // What starting the service for the current settings runs.
    struct Plan
    {
        QString program;
        QStringList arguments;
        QString key;     // for the service's environment only
        QString problem; // why it cannot be started; nothing else is then set
        QString keyNotice; // why the key could not be read, the first time only
        bool operator==(const Plan &other) const
        {
            return program == other.program && arguments == other.arguments && key == other.key
                && problem == other.problem;
        }
    };
    Plan plan() const;

    struct Outcome
    {
        QString url;     // the request address while the service runs
        QString problem; // why it does not, for the user
        bool fresh = false; // this call tried to start it (a pause gives the last problem again)
        QString keyNotice;  // why the OpenAlex key could not be read, the first time only
    };
    // Starts the service for the current settings unless it runs for them
    // already. Waits for its address at most the start time limit.
    Outcome ensureRunning();

    QString searchServiceURL(UserInteraction &CallingForm) override;

    // Ends the service: asked to stop, killed when it does not.
    void stop();
    bool isRunning() const;
    qint64 processId() const;
    QString logFile() const;

    void setStartTimeLimit(int milliseconds) { m_startTimeLimit = milliseconds; }
    void setRetryPause(int milliseconds) { m_retryPause = milliseconds; }

    static constexpr int kStartTimeLimit = 15000;
    static constexpr int kRetryPause = 15000;
    // The name of the environment variable the OpenAlex key travels in.
    static QString keyVariable();

private:
    Outcome start(const Plan &plan);
    QString lastLogLine(qint64 from) const;

    ServiceLocation m_location;
    std::unique_ptr<QProcess> m_process;
    Plan m_running; // what m_process was started with
    QString m_url;
    bool m_logStarted = false; // the log is emptied at the first start of a run
    // The last failed start, not tried again before the pause has passed.
    Plan m_failedPlan;
    QString m_failure;
    QElapsedTimer m_sinceFailure;
    int m_startTimeLimit = kStartTimeLimit;
    int m_retryPause = kRetryPause;
};
