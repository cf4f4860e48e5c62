#pragma once

#include "chain/ChainSession.h"

#include <QLockFile>
#include <QString>

#include <memory>

// The session kept safe between runs: after every chain operation the window
// writes it to an autosave file in the user's data folder (a session file,
// so a write cut short leaves the previous one whole), and a run lock there
// tells whether the run before this one ended normally. A lock left by a run
// whose process is gone means it did not; then its autosave is offered back.
//
// Only the first of several running instances holds the lock and autosaves.
class SessionRecovery
{
public:
    // The user's data folder; tests and a second profile may give another.
    explicit SessionRecovery(const QString &folder = QString());
    ~SessionRecovery();
    Q_DISABLE_COPY_MOVE(SessionRecovery)

    // Takes the run lock. True when the run before this one did not end
    // normally and left an autosave to restore.
    bool start();

    bool holdsLock() const { return m_lock && m_lock->isLocked(); }
    QString autosaveFileName() const;

    // Writes the autosave (when this instance holds the lock).
    bool save(const ChainSession &session, QString &errorText);

    // The run ends as it should: the autosave goes, then the lock.
    void endNormally();

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};
