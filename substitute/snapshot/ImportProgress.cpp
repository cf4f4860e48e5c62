/*
 * Reports how far an import has come and estimates the time left from compressed bytes. The counts
 * given to update() are those of the partition being read; they are added to the totals of the
 * partitions finished before it and passed to draw(). partitionDone() and partitionFailed() move
 * those totals on, and note() clears a redrawn line before it prints its own.
 */
#include "substitute/snapshot/ImportProgress.h"

#include <algorithm>
#include <cmath>

ImportProgress::ImportProgress(std::FILE *out, bool terminal, std::uint64_t totalBytes, std::size_t partitions)
    : m_out(out)
    , m_terminal(terminal)
    , m_totalBytes(totalBytes)
    , m_partitions(partitions)
{
}

double ImportProgress::elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

std::string ImportProgress::duration(double seconds)
{
    // Rounded before it is split, so 59.6 gives "1 min 00 s" and not "60 s"; 3725 gives "1 h 02
    // min".
    const auto s = std::int64_t(std::llround(std::max(0.0, seconds)));
    char text[64];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min", (long long)(s / 3600), (long long)(s % 3600 / 60));
    else if (s >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", (long long)(s / 60), (long long)(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld s", (long long)s);
    return text;
}

void ImportProgress::draw(std::uint64_t works, std::uint64_t bytesDone)
{
    const double seconds = elapsed();
    const double rate = seconds > 0 ? double(works) / seconds : 0;
    std::string left = "time left unknown";
    // The rest is assumed to go at the average speed so far: 60 s for 1 of 4 GB leaves 180 s.
    // Comparing first keeps the unsigned difference from wrapping.
    if (bytesDone > 0 && m_totalBytes > bytesDone)
        left = "about " + duration(seconds * double(m_totalBytes - bytesDone) / double(bytesDone)) + " left";
    else if (bytesDone >= m_totalBytes)
        left = "finishing";
    // min() keeps the partition number at the total once the last one is done.
    std::fprintf(m_out, "%s%llu works, %.0f works/s, partition %zu of %zu, %s%s", m_terminal ? "\r" : "",
                 (unsigned long long)works, rate, std::min(m_partitionsDone + 1, m_partitions), m_partitions,
                 left.c_str(), m_terminal ? "\x1b[K" : "\n");
    std::fflush(m_out);
    m_lineOpen = m_terminal;
}

void ImportProgress::update(std::uint64_t works, std::uint64_t bytesInPartition)
{
    if (!m_terminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDraw < std::chrono::milliseconds(250))
        return;
    m_lastDraw = now;
    draw(m_worksBefore + works, m_bytesBefore + bytesInPartition);
}

void ImportProgress::partitionDone(const std::string &name, std::uint64_t works, std::uint64_t skipped,
                                   std::uint64_t bytes)
{
    ++m_partitionsDone;
    m_bytesBefore += bytes;
    m_worksBefore += works;
    std::string line = "read " + name + ": " + std::to_string(works) + " works";
    if (skipped)
        line += ", " + std::to_string(skipped) + " lines skipped";
    note(line);
    if (!m_terminal)
        draw(m_worksBefore, m_bytesBefore);
}

void ImportProgress::partitionFailed(const std::string &name, const std::string &why, std::uint64_t bytes)
{
    ++m_partitionsDone;
    // The bytes count although no works do, since the total covers this partition too and the
    // estimate could not reach its end otherwise.
    m_bytesBefore += bytes;
    note("skipped " + name + ": " + why + "; nothing of it was kept, a rerun tries it again");
}

void ImportProgress::note(const std::string &text)
{
    if (m_lineOpen)
        std::fputs("\r\x1b[K", m_out);
    m_lineOpen = false;
    std::fprintf(m_out, "%s\n", text.c_str());
    std::fflush(m_out);
}
