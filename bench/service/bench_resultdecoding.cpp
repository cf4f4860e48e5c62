// Reads and decodes one 100-result service answer with JSONDeserializer and
// DecodeResults (and with the plain reading they stand for), parses the same
// bytes with nlohmann::json and simdjson, in nine interleaved rounds, and
// prints the medians with the spread (min..max) of the rounds and of the
// ratios. Then decodes, each in a fresh process of its own so that the peak
// memory is its own, the 65 MB answer and a hostile one: 254 nested
// "Result" objects around one 30 MB title.
//
//   bench_resultdecoding             the comparison, then the two large answers
//   bench_resultdecoding --large     the 65 MB answer only
//   bench_resultdecoding --nested    the hostile answer only

#include "ServiceAnswerSample.h"
#include "service/JSONDeserializer.h"
#include "service/ResultSet.h"
#include "common/RunSpread.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Declared here because POSIX leaves that to the program; it hands the parent's environment to the
// spawned runs.
extern char **environ;

namespace {

// Answers each message with Cancel at once and shows nothing, so a question from the decoder can
// neither block a run nor add waiting time to it.
class SilentInteraction : public UserInteraction
{
public:
    QString caption() const override { return {}; }
    void setCaption(const QString &) override {}
    void processPendingEvents() override {}
    Answer showMessage(const QString &, const QString &, Icon, Buttons, const QString & = QString()) override
    {
        return Answer::Cancel;
    }
};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int kRounds = 9;

// Microseconds per call, the mean of `calls` calls.
template<typename Work>
double microsecondsPerCall(Work &&work, int calls)
{
    // One clock reading spans all calls, which keeps the cost of reading the clock out of the
    // figure: 30 ms for 20 calls gives 30 * 1000 / 20 = 1500 us. calls must not be 0.
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        work();
    return millisecondsSince(start) * 1000.0 / calls;
}

void printSpread(const char *label, const std::vector<double> &values, const char *unit)
{
    const RunSpread s = RunSpread::of(values);
    std::printf("%-44s %10.2f [%.2f..%.2f]%s\n", label, s.median, s.min, s.max, unit);
}

double peakMegabytes()
{
    rusage usage{};
    // ru_maxrss is a high-water mark: it does not fall when memory is freed, so a reading covers
    // all that the process has done up to then.
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Writes to a volatile count as visible effects, so the compiler cannot drop a parse whose result
// size ends up here. Spelled sink = sink + x because C++20 deprecates += on a volatile.
volatile std::size_t sink = 0;

int compareParsers()
{
    // The same answer in the form each reader takes, made before any timing: bytes, UTF-16 text,
    // std::string, and a padded copy, since simdjson may read past the end of its input.
    const QByteArray bytes = serviceAnswerSample(100, 1200);
    const QString text = QString::fromUtf8(bytes);
    const std::string utf8(bytes.constData(), std::size_t(bytes.size()));
    const simdjson::padded_string padded(utf8);

    SilentInteraction form;
    ResultSet results(form);
    results.setData(text);
    const QList<ArticleRecord> records = results.DecodeResults();
    // The count leaves out the outermost brace. 100 publications of nine objects plus the two
    // response objects give 902; the texts hold no braces that would disturb it.
    std::printf("Answer: %d publications, %lld bytes, %lld objects; decoded %lld records\n", 100,
                qlonglong(bytes.size()), qlonglong(bytes.count('{') - 1), qlonglong(records.size()));

    // Speed means nothing for a wrong result, so nothing is timed until the decoder agrees with
    // the plain reading, record by record.
    if (records.size() != 100 || records != ResultSet::decodeResultsPlain(text)) {
        std::printf("The decoder did not give the 100 records of the plain reading.\n");
        return 1;
    }

    constexpr int calls = 20;
    std::vector<double> ours, oursFromBytes, plain, nlohmannParse, simdjsonParse;
    std::vector<double> toNlohmann, fromBytesToNlohmann, toSimdjson, plainToOurs;
    // Shared by all rounds, so simdjson can reuse its buffers after the first parse, the way it is
    // meant to be used.
    simdjson::dom::parser parser;
    for (int round = 0; round < kRounds; ++round) {
        // Works on the text set once above. The next measurement adds what a new answer costs: a
        // new ResultSet and the conversion from UTF-8.
        ours.push_back(microsecondsPerCall([&] { sink = sink + results.DecodeResults().size(); }, calls));
        oursFromBytes.push_back(microsecondsPerCall(
            [&] {
                ResultSet fresh(form);
                fresh.setData(QString::fromUtf8(bytes));
                sink = sink + fresh.DecodeResults().size();
            },
            calls));
        plain.push_back(
            microsecondsPerCall([&] { sink = sink + ResultSet::decodeResultsPlain(text).size(); }, calls));
        nlohmannParse.push_back(
            microsecondsPerCall([&] { sink = sink + nlohmann::json::parse(utf8).size(); }, calls));
        simdjsonParse.push_back(microsecondsPerCall(
            [&] {
                simdjson::dom::element root;
                if (parser.parse(padded).get(root) == simdjson::SUCCESS)
                    sink = sink + 1;
            },
            calls));
        // Each ratio pairs two times of the same round, so a machine that slows down for a while
        // affects both sides and mostly cancels out.
        toNlohmann.push_back(ours.back() / nlohmannParse.back());
        fromBytesToNlohmann.push_back(oursFromBytes.back() / nlohmannParse.back());
        toSimdjson.push_back(ours.back() / simdjsonParse.back());
        plainToOurs.push_back(plain.back() / ours.back());
    }

    std::printf("Median [min..max] of %d interleaved rounds of %d calls each:\n", kRounds, calls);
    printSpread("JSONDeserializer + DecodeResults (text)", ours, " us");
    printSpread("  the same, from UTF-8 bytes", oursFromBytes, " us");
    printSpread("  the plain reading (decodeResultsPlain)", plain, " us");
    printSpread("nlohmann::json::parse", nlohmannParse, " us");
    printSpread("simdjson dom::parser::parse", simdjsonParse, " us");
    printSpread("Ratio read+decode / nlohmann parse", toNlohmann, "");
    printSpread("  from UTF-8 bytes / nlohmann parse", fromBytesToNlohmann, "");
    printSpread("Ratio read+decode / simdjson parse", toSimdjson, "");
    printSpread("Plain reading / read+decode", plainToOurs, "");
    // Judged by the median of the per-round ratios, which can differ from the ratio of the two
    // medians. A miss is only printed and does not fail the run.
    std::printf("target (read+decode at most 0.25 x nlohmann parse): %s\n",
                RunSpread::of(toNlohmann).median <= 0.25 ? "met" : "MISSED");
    // The child processes write to the same stdout. When that is a file or a pipe, unflushed lines
    // would come out after theirs.
    std::fflush(stdout);
    return 0;
}

int largeAnswer()
{
    // 11,111 publications of nine objects each, about 5.9 kB apiece.
    const QByteArray bytes = serviceAnswerSample(11111, 4000);
    // Read before decoding starts, so that the report can tell the memory of building the input
    // from the peak of the whole run.
    const double afterInput = peakMegabytes();
    const auto start = Clock::now();
    SilentInteraction form;
    ResultSet results(form);
    results.setData(QString::fromUtf8(bytes));
    // Taken on the running clock: the conversion is included in total, and read + decode is the
    // difference of the two.
    const double converted = millisecondsSince(start);
    const QList<ArticleRecord> records = results.DecodeResults();
    const double total = millisecondsSince(start);
    std::printf("Large answer: %.1f MB, %lld objects; decoded %lld records (the reader keeps %d objects)\n",
                double(bytes.size()) / 1e6, qlonglong(bytes.count('{') - 1), qlonglong(records.size()),
                JSONDeserializer::kMaxObjects);
    std::printf("  UTF-8 to text %.0f ms, read + decode %.0f ms, total %.0f ms (target under 2000 ms: %s)\n",
                converted, total - converted, total, total < 2000 ? "met" : "MISSED");
    std::printf("  peak memory %.0f MB, of which the input bytes %.0f MB (target under 400 MB: %s)\n",
                peakMegabytes(), afterInput, peakMegabytes() < 400 ? "met" : "MISSED");
    std::fflush(stdout);
    // Far fewer records than publications are expected, because the reader keeps only kMaxObjects
    // objects. Exactly 333 must come back, 2,997 objects at nine apiece; a change of that limit
    // has to be matched here.
    return records.size() == 333 ? 0 : 1;
}

// 254 "Result" objects nested in one another around a 30 MB title: every
// one is a record, and every record takes the innermost one's title.
int nestedAnswer()
{
    constexpr int depth = 254;
    constexpr int titleLength = 30 * 1000 * 1000;
    // Opens depth + 1 braces and closes as many. The nesting itself takes only 254 * 10 = 2,540
    // bytes; nearly all the rest is the title, which stands with the ID in the innermost object.
    const QByteArray bytes = '{' + QByteArrayLiteral("\"Result\":{").repeated(depth) + "\"Title\":\""
        + QByteArray(titleLength, 't') + "\",\"ID\":7" + QByteArray(depth, '}') + '}';
    const double afterInput = peakMegabytes();
    const auto start = Clock::now();
    SilentInteraction form;
    ResultSet results(form);
    results.setData(QString::fromUtf8(bytes));
    const double converted = millisecondsSince(start);
    const QList<ArticleRecord> records = results.DecodeResults();
    const double total = millisecondsSince(start);
    // The size is compared first, so back() is not called on an empty list.
    const bool complete = records.size() == depth && records.back().Title.size() == titleLength;
    std::printf("Hostile answer: %.1f MB, %d nested publications around one title; decoded %lld records%s\n",
                double(bytes.size()) / 1e6, depth, qlonglong(records.size()),
                complete ? ", each with the whole title" : ", NOT all with the whole title");
    // The target covers read + decode alone, while the large answer is held to its total with the
    // conversion.
    std::printf("  UTF-8 to text %.0f ms, read + decode %.0f ms (target under 1000 ms: %s)\n", converted,
                total - converted, total - converted < 1000 ? "met" : "MISSED");
    // As UTF-16 the title takes 60 MB. A copy of its own for each of the 254 records would need
    // about 15 GB, so the target can be met only while the records share one title.
    std::printf("  peak memory %.0f MB, of which the input bytes %.0f MB (target under 400 MB: %s)\n",
                peakMegabytes(), afterInput, peakMegabytes() < 400 ? "met" : "MISSED");
    std::fflush(stdout);
    return complete ? 0 : 1;
}

// Runs this program again with one option and returns its exit code. /proc/self/exe finds the
// program whatever the working directory or PATH; self only becomes the child's argv[0].
int runInOwnProcess(const char *self, const char *option)
{
    // posix_spawn wants pointers to non-const char but does not write to the strings, and it finds
    // the end of the list by the null pointer.
    char *arguments[] = {const_cast<char *>(self), const_cast<char *>(option), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    int status = 0;
    // Waits for the child to end, so the two large runs do not compete with each other for memory
    // and processor time.
    waitpid(child, &status, 0);
    // A child ended by a signal, for example when memory runs out, has no exit code and counts as
    // failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings are read from a test location, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));
    // The child processes come in here too. They must return before the comparison below, or each
    // would spawn children of its own.
    if (argc > 1 && std::strcmp(argv[1], "--large") == 0)
        return largeAnswer();
    if (argc > 1 && std::strcmp(argv[1], "--nested") == 0)
        return nestedAnswer();
    const int compared = compareParsers();
    const int large = runInOwnProcess(argv[0], "--large");
    const int nested = runInOwnProcess(argv[0], "--nested");
    // All three parts run even if an early one fails; the exit code is that of the first that did.
    return compared != 0 ? compared : large != 0 ? large : nested;
}
