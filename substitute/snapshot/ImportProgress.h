#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// Progress of a snapshot import on standard error: on a terminal one line
// redrawn in place (works, rate, time left); otherwise plain lines, one per
// partition, that a log file keeps readably.
class ImportProgress
{
public:
    // totalBytes: the compressed bytes of the partitions still to read.
    ImportProgress(std::FILE *out, bool terminal, std::uint64_t totalBytes, std::size_t partitions);

    // Called often; draws at most a few times a second.
    void update(std::uint64_t works, std::uint64_t bytesInPartition);
    void partitionDone(const std::string &name, std::uint64_t works, std::uint64_t skipped, std::uint64_t bytes);
    void partitionFailed(const std::string &name, const std::string &why, std::uint64_t bytes);
    // A line of its own, clearing a redrawn one first.
    void note(const std::string &text);

    static std::string duration(double seconds); // "1 h 02 min", "3 min 05 s", "12 s"

private:
    void draw(std::uint64_t works, std::uint64_t bytesDone);
    double elapsed() const;

    std::FILE *m_out;
    bool m_terminal;
    std::uint64_t m_totalBytes;
    std::size_t m_partitions;
    std::size_t m_partitionsDone = 0;
    std::uint64_t m_bytesBefore = 0; // of the partitions finished
    std::uint64_t m_worksBefore = 0;
    bool m_lineOpen = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDraw{};
};
