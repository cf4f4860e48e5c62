// Saving and opening a session of 100,000 records, beside the time to only
// copy the records in memory. Rounds of copy, save and open take turns;
// prints the median and spread (min..max) of each and the ratios to the
// copy. Targets: save and open each at most 1 s. Checks that the opened
// chain equals the saved one.

#include "SyntheticChain.h"

#include "chain/ChainSession.h"
#include "chain/ChainSessionFile.h"
#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "support/TestSettings.h"
#include "common/RunSpread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint32 kChainSize = 100000;
constexpr qint32 kPearls = 200;
// An odd count, so the median is a round that was really measured: of seven sorted times RunSpread
// takes index 7 / 2 = 3, the fourth.
constexpr int kRounds = 7;

// A record with every text a real one has, an abstract of some 700
// characters among them, linked to one to three pearls.
ArticleRecord fullArticle(qint32 n)
{
    ArticleRecord r = syntheticArticle(n);
    r.SourceType = n % 3 ? QStringLiteral("Journal") : QStringLiteral("Conference");
    // The number goes in before the repeat, so all twelve copies carry it. A five-digit n makes
    // one sentence 59 characters long and the abstract 12 * 59 = 708.
    r.Abstract = QStringLiteral("We study citation networks of scientific articles (%1). ").arg(n).repeated(12);
    r.CoAuthors = QStringLiteral("Müller, Jörg, Chen, Wei, García, María, ");
    r.SourceName = QStringLiteral("Journal of the Association for Computational Linguistics");
    r.Keywords = QStringLiteral("citation analysis,bibliometrics,pearl growing,");
    r.DOI = QStringLiteral("10.1000/jacl.%1").arg(n);
    r.FullVersionURL = QStringLiteral("n/a");
    r.ReferenceCount = n % 50;
    return r;
}

// Needs an empty chain: record n then stands at index n, and the loops below can use n both as the
// article number and as the index to link.
void growFullChain(MASCitationChain &chain)
{
    for (qint32 n = 1; n <= kChainSize; ++n)
        ChainBuilder::append(chain, fullArticle(n));
    for (qint32 p = 1; p <= kPearls; ++p)
        ChainBuilder::setPearl(chain, p);
    // Starts behind the pearls, so no pearl is linked to itself or to another pearl here.
    for (qint32 n = kPearls + 1; n <= kChainSize; ++n) {
        // 1 + n % kPearls stays within 1..200: n = 399 gives pearl 200, n = 400 gives pearl 1.
        // Record 1010 gets all three links: cited by pearl 11, cites pearl 1 + 505 % 200 = 106,
        // cited by pearl 1 + 202 % 200 = 3. The two cited-by links can name the same pearl, as for
        // n = 250, where both give 51.
        ChainBuilder::linkCitedBy(chain, n, 1 + n % kPearls);
        if (n % 2 == 0)
            ChainBuilder::linkCites(chain, n, 1 + (n / 2) % kPearls);
        if (n % 5 == 0)
            ChainBuilder::linkCitedBy(chain, n, 1 + (n / 5) % kPearls);
    }
}

// The times of one step in milliseconds, in round order. RunSpread::of sorts a copy, so asking for
// a figure leaves that order alone.
struct Figures
{
    QList<double> ms;
    double median() const { return RunSpread::of(ms).median; }
    double min() const { return RunSpread::of(ms).min; }
    double max() const { return RunSpread::of(ms).max; }
};

void print(const char *what, const Figures &f, double copyMedian)
{
    std::printf("  %-34s median %8.1f ms  (%7.1f .. %7.1f)  %6.1fx the copy\n", what, f.median(), f.min(),
                f.max(), f.median() / copyMedian);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateTestSettings();

    MASCitationChain chain;
    growFullChain(chain);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.qsession"));

    Figures copy;
    Figures save;
    Figures open;
    bool identical = true;
    QString error;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The baseline takes a snapshot of the chain and restores it into an empty one. Saving
        // also starts with such a snapshot and opening ends with such a restore, so the ratios
        // show what the file adds.
        const ChainSession session = ChainSession::of(chain);
        MASCitationChain copied;
        session.restoreInto(copied);
        copy.ms.append(double(timer.nsecsElapsed()) / 1e6);

        // The snapshot is taken anew instead of reusing session, so that its cost counts as part
        // of saving.
        timer.restart();
        if (!ChainSessionFile::save(path, ChainSession::of(chain), error)) {
            std::printf("save failed: %s\n", qPrintable(error));
            return 1;
        }
        save.ms.append(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        MASCitationChain opened;
        const std::optional<ChainSession> read = ChainSessionFile::read(path, error);
        // The empty optional is tested first, since read-> on it would be undefined.
        if (!read || !read->restoreInto(opened)) {
            std::printf("open failed: %s\n", qPrintable(error));
            return 1;
        }
        open.ms.append(double(timer.nsecsElapsed()) / 1e6);
        // Runs after the last time is taken, so comparing costs no step anything. One differing
        // round keeps identical false for good. The count is held against kChainSize as well,
        // because two chains that both came out short would still equal each other.
        identical = identical && opened.Count() == kChainSize
                    && ChainBuilder::records(opened) == ChainBuilder::records(chain)
                    && ChainBuilder::records(copied) == ChainBuilder::records(chain);
    }

    // Each round saves to the same path, so this is the size of the last round's file. It has to
    // be read before dir goes out of scope and deletes its directory.
    std::printf("Session of %d records (%d pearls), file %.1f MB, %d interleaved rounds\n", int(kChainSize),
                int(kPearls), double(QFileInfo(path).size()) / 1e6, kRounds);
    const double copyMedian = copy.median();
    print("copy in memory (records + index)", copy, copyMedian);
    print("save (write, sync, rename)", save, copyMedian);
    print("open (read, check, restore)", open, copyMedian);
    std::printf("  opened chains equal the saved one: %s\n", identical ? "yes" : "NO");
    const bool met = identical && save.median() <= 1000.0 && open.median() <= 1000.0;
    std::printf("target (save and open each <= 1 s, chains equal): %s\n", met ? "met" : "MISSED");
    // Only a differing chain fails the run; a missed time target is printed but leaves the exit
    // code at 0.
    return identical ? 0 : 1;
}
