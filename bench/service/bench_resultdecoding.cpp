// Reads and decodes one 100-result service answer with JSONDeserializer and
// DecodeResults, parses the same bytes with nlohmann::json and simdjson, and
// prints the times and their ratios. Then runs the 65 MB answer in a fresh
// process of its own, so that its peak memory is its own.
//
//   bench_resultdecoding            the comparison, then the large answer
//   bench_resultdecoding --large    the large answer only

#include "ServiceAnswerSample.h"
#include "service/JSONDeserializer.h"
#include "service/ResultSet.h"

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

extern char **environ;

namespace {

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

// Best of several rounds, in microseconds per call.
template<typename Work>
double microsecondsPerCall(Work &&work, int calls)
{
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            work();
        best = std::min(best, millisecondsSince(start) * 1000.0 / calls);
    }
    return best;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

volatile std::size_t sink = 0;

int compareParsers()
{
    const QByteArray bytes = serviceAnswerSample(100, 1200);
    const QString text = QString::fromUtf8(bytes);
    const std::string utf8(bytes.constData(), std::size_t(bytes.size()));
    const simdjson::padded_string padded(utf8);

    SilentInteraction form;
    ResultSet results(form);
    results.setData(text);
    const QList<ArticleRecord> records = results.DecodeResults();
    std::printf("Answer: %d publications, %lld bytes, %lld objects; decoded %lld records\n", 100,
                qlonglong(bytes.size()), qlonglong(bytes.count('{') - 1), qlonglong(records.size()));

    constexpr int calls = 50;
    const double ours = microsecondsPerCall([&] { sink = sink + results.DecodeResults().size(); }, calls);
    const double oursFromBytes = microsecondsPerCall(
        [&] {
            ResultSet fresh(form);
            fresh.setData(QString::fromUtf8(bytes));
            sink = sink + fresh.DecodeResults().size();
        },
        calls);
    const double nlohmannParse = microsecondsPerCall(
        [&] { sink = sink + nlohmann::json::parse(utf8).size(); }, calls);
    simdjson::dom::parser parser;
    const double simdjsonParse = microsecondsPerCall(
        [&] {
            simdjson::dom::element root;
            if (parser.parse(padded).get(root) == simdjson::SUCCESS)
                sink = sink + 1;
        },
        calls);

    std::printf("%-44s %10.1f us\n", "JSONDeserializer + DecodeResults (text)", ours);
    std::printf("%-44s %10.1f us\n", "  the same, from UTF-8 bytes", oursFromBytes);
    std::printf("%-44s %10.1f us\n", "nlohmann::json::parse", nlohmannParse);
    std::printf("%-44s %10.1f us\n", "simdjson dom::parser::parse", simdjsonParse);
    std::printf("Ratio read+decode / nlohmann parse: %.2f (from bytes %.2f; target at most 1.0)\n",
                ours / nlohmannParse, oursFromBytes / nlohmannParse);
    std::printf("Ratio read+decode / simdjson parse: %.2f (from bytes %.2f)\n", ours / simdjsonParse,
                oursFromBytes / simdjsonParse);
    std::fflush(stdout);
    return 0;
}

int largeAnswer()
{
    // 11,111 publications of nine objects each, about 5.9 kB apiece.
    const QByteArray bytes = serviceAnswerSample(11111, 4000);
    const double afterInput = peakMegabytes();
    const auto start = Clock::now();
    SilentInteraction form;
    ResultSet results(form);
    results.setData(QString::fromUtf8(bytes));
    const double converted = millisecondsSince(start);
    const QList<ArticleRecord> records = results.DecodeResults();
    const double total = millisecondsSince(start);
    std::printf("Large answer: %.1f MB, %lld objects; decoded %lld records (the reader keeps %d objects)\n",
                double(bytes.size()) / 1e6, qlonglong(bytes.count('{') - 1), qlonglong(records.size()),
                JSONDeserializer::MaxObjects);
    std::printf("  UTF-8 to text %.0f ms, read + decode %.0f ms, total %.0f ms (target under 2000 ms)\n",
                converted, total - converted, total);
    std::printf("  peak memory %.0f MB, of which the input bytes %.0f MB (target under 400 MB)\n",
                peakMegabytes(), afterInput);
    std::fflush(stdout);
    return 0;
}

int runLargeInOwnProcess(const char *self)
{
    char large[] = "--large";
    char *arguments[] = {const_cast<char *>(self), large, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    int status = 0;
    waitpid(child, &status, 0);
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
    if (argc > 1 && std::strcmp(argv[1], "--large") == 0)
        return largeAnswer();
    compareParsers();
    return runLargeInOwnProcess(argv[0]);
}
