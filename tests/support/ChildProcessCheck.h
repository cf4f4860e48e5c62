#pragma once

#include <QString>
#include <functional>

// Runs a check in a forked child process, for checks that change what a
// test must not leave behind in its own process: resource limits, signal
// dispositions, the user it runs as, its mount namespace. The check returns
// empty text when it passed, otherwise what went wrong; text starting with
// kSkipPrefix means it could not be made here (e.g. mounting is refused).
namespace ChildProcessCheck {

inline constexpr char kSkipPrefix[] = "SKIP: ";

// What the child reported, or why it did not report (crashed, killed).
QString run(const std::function<QString()> &check);

// As root, the check runs as the user "nobody" (so permissions apply to it);
// otherwise as the caller. Folders it needs must be open to that user.
QString runUnprivileged(const std::function<QString()> &check);

// The user id runUnprivileged switches to when run as root.
unsigned unprivilegedUserId();

// Inside a check: how far the process's resident memory peak rose above its
// size when this object was made (KiB, from /proc/self/status).
class MemoryPeak
{
public:
    MemoryPeak();
    qint64 growthKiB() const;

private:
    qint64 m_startKiB = 0;
};

} // namespace ChildProcessCheck
