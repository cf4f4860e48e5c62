#include "ui/SessionRecovery.h"

#include "chain/ChainSessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

SessionRecovery::SessionRecovery(const QString &folder)
    : m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder)
{
}

SessionRecovery::~SessionRecovery() = default;

QString SessionRecovery::autosaveFileName() const
{
    return QDir(m_folder).filePath(u"autosave.qsession"_s);
}

bool SessionRecovery::start()
{
    if (m_lock)
        return false;
    if (!QDir().mkpath(m_folder))
        return false;
    const QString lockName = QDir(m_folder).filePath(u"running.lock"_s);
    // A lock file present now belongs to a running instance or to a run
    // that ended without removing it; tryLock() takes over only the latter.
    const bool leftBehind = QFileInfo::exists(lockName);
    m_lock = std::make_unique<QLockFile>(lockName);
    m_lock->setStaleLockTime(0); // stale only when its process is gone, however young
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    return leftBehind && QFileInfo(autosaveFileName()).isFile();
}

bool SessionRecovery::save(const ChainSession &session, QString &errorText)
{
    if (!holdsLock())
        return false;
    return ChainSessionFile::save(autosaveFileName(), session, errorText);
}

void SessionRecovery::endNormally()
{
    if (!holdsLock())
        return;
    QFile::remove(autosaveFileName());
    m_lock->unlock();
    m_lock.reset();
}
