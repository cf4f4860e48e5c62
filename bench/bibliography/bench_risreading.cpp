// Peak memory of checking and reading a large RIS file the way "Load Pearl
// List" does (open, check for a record, read every record from the start),
// for a 300 MB file of line-feed-only records, the same with carriage
// returns, and 1 GiB without any line end. Each round runs in a child
// process of its own, so its memory peak is that reading alone; the kinds of
// file take turns. Prints the median and spread (min..max) of the peak above
// the start and of the time, and checks the records read.
// Target: the peak stays within a few MB, whatever the size of the file.
//
//     bench_risreading [rounds] [MB of the record files] [MB of the file without line ends]

#include "bibliography/RisFileCheck.h"
#include "bibliography/RisLineReader.h"
#include "bibliography/RisRecordReader.h"
#include "chain/UserInteraction.h"
#include "support/ChildProcessCheck.h"
#include "common/RunSpread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class SilentForm : public UserInteraction
{
public:
    QString caption() const override { return {}; }
    void setCaption(const QString &) override {}
    void processPendingEvents() override {}
    Answer showMessage(const QString &, const QString &, Icon, Buttons, const QString & = QString()) override
    {
        ++messages;
        return Answer::Ok;
    }
    int messages = 0;
};

struct FileKind
{
    QString name;
    QByteArray block;
    qint64 blocksWritten = 0;
    qint64 recordsPerBlock = 0;
    QString path;
    std::vector<double> peakMiB;
    std::vector<double> seconds;
};

qint64 writeFile(const QString &path, const QByteArray &block, qint64 bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    qint64 blocks = 0;
    for (qint64 written = 0; written < bytes; written += block.size(), ++blocks) {
        if (out.write(block) != block.size())
            return -1;
    }
    return blocks;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const qint64 recordMB = argc > 2 ? atoll(argv[2]) : 300;
    const qint64 lineMB = argc > 3 ? atoll(argv[3]) : 1024;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QByteArray record = "TY  - JOUR\nAU  - Lee, Ann\nTI  - On graphs and trees\nAB  - "
                              + QByteArray(900, 'a') + "\nER  - \n";
    const QString records = QString::number(recordMB) + QStringLiteral(" MiB, ");
    std::vector<FileKind> kinds{
        {records + QStringLiteral("line feeds only"), record.repeated(64), 0, 64, {}, {}, {}},
        {records + QStringLiteral("carriage returns"), QByteArray(record).replace("\n", "\r\n").repeated(64), 0, 64,
         {}, {}, {}},
        {QString::number(lineMB) + QStringLiteral(" MiB, no line end"), QByteArray(1024 * 1024, 'x'), 0, 0, {}, {}, {}},
    };
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        FileKind &kind = kinds[i];
        kind.path = dir.filePath(QString::number(i) + QStringLiteral(".ris"));
        kind.blocksWritten = writeFile(kind.path, kind.block, (i < 2 ? recordMB : lineMB) * 1024 * 1024);
        if (kind.blocksWritten < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(kind.path));
            return 1;
        }
    }

    bool measured = true;
    for (int round = 0; round < rounds; ++round) {
        for (FileKind &kind : kinds) {
            const QString report = ChildProcessCheck::run([&kind]() -> QString {
                const ChildProcessCheck::MemoryPeak peak;
                QElapsedTimer timer;
                timer.start();
                SilentForm form;
                RisLineReader lines;
                const bool loadable = RisFileCheck::openLoadable(lines, kind.path, form);
                RisRecordReader reader(lines);
                RisReference reference;
                qint64 records = 0;
                while (loadable && reader.readNext(reference))
                    ++records;
                return QStringLiteral("%1 %2 %3").arg(peak.growthKiB()).arg(timer.nsecsElapsed()).arg(records);
            });
            const QStringList parts = report.split(u' ');
            const qint64 expected = kind.blocksWritten * kind.recordsPerBlock;
            if (parts.size() != 3 || parts[2].toLongLong() != expected) {
                std::fprintf(stderr, "%s: read %s, expected %lld records\n", qPrintable(kind.name), qPrintable(report),
                             static_cast<long long>(expected));
                measured = false;
                continue;
            }
            kind.peakMiB.push_back(parts[0].toDouble() / 1024.0);
            kind.seconds.push_back(parts[1].toDouble() / 1e9);
        }
    }
    if (!measured)
        return 1;

    std::printf("Checking and reading an RIS file as the load does, %d rounds, each in a child process\n", rounds);
    std::printf("%-32s %10s %12s %24s %22s\n", "file", "MB", "records", "peak above start MiB", "seconds");
    for (const FileKind &kind : kinds) {
        const double mb = double(kind.blocksWritten) * kind.block.size() / 1e6;
        const RunSpread peak = RunSpread::of(kind.peakMiB);
        const RunSpread time = RunSpread::of(kind.seconds);
        std::printf("%-32s %10.0f %12lld %8.1f (%.1f..%.1f) %9.2f (%.2f..%.2f)\n", qPrintable(kind.name), mb,
                    static_cast<long long>(kind.blocksWritten * kind.recordsPerBlock), peak.median, peak.min,
                    peak.max, time.median, time.min, time.max);
    }
    std::printf("every round read the records written: yes\n");
    return 0;
}
