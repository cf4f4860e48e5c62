#pragma once

#include <QFile>
#include <QList>
#include <QtGlobal>

#include <algorithm>

// How many processors were busy on average over a stretch of a benchmark,
// from the kernel's counters (/proc/stat): the work of every process, the
// benchmark's own included, so that a figure measured on a shared machine
// says what else ran beside it.
class ProcessorUse
{
public:
    // Of the `count` processors the counters know, `busy` were on average;
    // a count of 0 where they cannot be read.
    struct Busy
    {
        double busy = 0;
        int count = 0;
    };

    ProcessorUse() : m_start(read()) {}

    Busy busySinceStart() const
    {
        const Ticks now = read();
        const qint64 total = now.total - m_start.total;
        if (m_start.total < 0 || now.total < 0 || total <= 0)
            return {};
        return {double(now.busy - m_start.busy) / double(total) * now.processors, now.processors};
    }

private:
    struct Ticks
    {
        qint64 busy = -1;
        qint64 total = -1;
        int processors = 0;
    };

    // The first line adds up all processors: user nice system idle iowait
    // irq softirq steal, then guest times that user and nice already hold;
    // idle and iowait are the time none was busy.
    static Ticks read()
    {
        QFile file(QStringLiteral("/proc/stat"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        Ticks ticks;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("cpu ")) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() < 6)
                    return {};
                qint64 total = 0;
                for (qsizetype i = 1; i < std::min<qsizetype>(fields.size(), 9); ++i)
                    total += fields.at(i).toLongLong();
                ticks.total = total;
                ticks.busy = total - fields.at(4).toLongLong() - fields.at(5).toLongLong();
            } else if (line.startsWith("cpu")) {
                ++ticks.processors;
            }
        }
        return ticks.processors > 0 ? ticks : Ticks();
    }

    Ticks m_start;
};
