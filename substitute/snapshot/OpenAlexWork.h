#pragma once

#include "substitute/OpenAlexWorkRules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the service keeps of one OpenAlex Work (one line of a works
// partition), read with simdjson's on-demand parser: fields the service does
// not answer with are skipped, not built. The members become the
// Publication's by the rules the bridge follows too (WorkMapper).
struct OpenAlexWork
{
    using Person = OpenAlexWorkRules::Name;

    std::int64_t id = 0; // the number of the W id; 64-bit, W numbers pass 2^32
    std::string doi;     // without the resolver prefix
    std::string title;   // empty when OpenAlex has none
    std::string abstract; // rebuilt from the inverted index
    int year = 0;
    int type = 0;      // 0 unknown, 1 paper, 2 book
    int venueKind = 0; // CorpusSchema kinds; 0 without a source
    std::string venueName;
    std::vector<std::string> fullVersionUrls;
    std::vector<Person> authors;
    std::vector<std::string> keywords;
    std::vector<std::int64_t> references; // W numbers, as listed

    // The number of "https://openalex.org/W123" or "W123"; 0 when it is none.
    static std::int64_t workNumber(std::string_view id);
};

// Reuses its parser and buffers from line to line; one per thread.
class OpenAlexWorkParser
{
public:
    OpenAlexWorkParser();
    ~OpenAlexWorkParser();
    OpenAlexWorkParser(const OpenAlexWorkParser &) = delete;
    OpenAlexWorkParser &operator=(const OpenAlexWorkParser &) = delete;

    // False, with the reason in error, for a line that is not a Work: not
    // JSON, not an object, or without a W id.
    bool parse(std::string_view line, OpenAlexWork &work, std::string &error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
