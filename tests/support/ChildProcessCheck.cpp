/*
 * Forks, runs the check in the child and carries its text back to the parent through a pipe. The
 * unprivileged variant wraps the check in one that first gives up root, then takes the same path.
 * The memory probe reads the process's own figures from /proc, so it measures the process it is
 * created in.
 */
#include "ChildProcessCheck.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString ChildProcessCheck::run(const std::function<QString()> &check)
{
    int channel[2];
    if (pipe(channel) != 0)
        return u"no pipe to the child"_s;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return u"cannot fork"_s;
    }
    if (child == 0) {
        close(channel[0]);
        const QByteArray report = check().toUtf8();
        qsizetype sent = 0;
        // write() may accept only part of the report, so the loop resumes at the first unsent
        // byte.
        while (sent < report.size()) {
            const ssize_t n = write(channel[1], report.constData() + sent, size_t(report.size() - sent));
            if (n <= 0)
                break;
            sent += n;
        }
        // No destructors, no test framework clean-up: that belongs to the parent.
        _exit(0);
    }
    // The parent must give up its copy of the write end, or read() would never see end of file.
    close(channel[1]);
    QByteArray report;
    char chunk[4096];
    // Drain the pipe before waiting: a report larger than the pipe holds would block the child in
    // write() while the parent sat in waitpid().
    for (;;) {
        const ssize_t n = read(channel[0], chunk, sizeof chunk);
        if (n > 0)
            report.append(chunk, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by signal takes precedence over whatever part of a report had arrived.
    if (WIFSIGNALED(status))
        return u"the check was ended by signal "_s + QString::number(WTERMSIG(status));
    return QString::fromUtf8(report);
}

namespace {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    // For VmRSS, a line "VmRSS:   1234 kB" loses its prefix, is trimmed to "1234 kB" and yields
    // 1234. A missing field gives 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

ChildProcessCheck::MemoryPeak::MemoryPeak()
{
    // Forget the peak so far (that of the parent at the fork); where the
    // kernel does not allow it, the peak so far is the base.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool cleared = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    m_startKiB = cleared ? statusKiB("VmRSS") : statusKiB("VmHWM");
}

qint64 ChildProcessCheck::MemoryPeak::growthKiB() const
{
    // With a base of 5000 and a peak of 5200 this gives 200; a peak below the base counts as 0.
    return qMax<qint64>(0, statusKiB("VmHWM") - m_startKiB);
}

unsigned ChildProcessCheck::unprivilegedUserId()
{
    const passwd *nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

QString ChildProcessCheck::runUnprivileged(const std::function<QString()> &check)
{
    return run([&check]() -> QString {
        if (geteuid() == 0) {
            const uid_t uid = unprivilegedUserId();
            const passwd *nobody = getpwuid(uid);
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            // The order matters: once setuid() has given up root, the process may no longer change
            // its groups.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                return QString::fromLatin1(kSkipPrefix) + u"cannot switch to an unprivileged user"_s;
        }
        return check();
    });
}
