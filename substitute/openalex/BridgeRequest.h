#pragma once

#include "substitute/QueryParameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// A request of the desktop program as the bridge reads it: which of the four
// forms (or the DOI lookup), which publication, which positions, and the
// search texts. Keys, forms and the checks of positions are those of the
// corpus service.
struct BridgeRequest
{
    enum class Form { Retrieve, Citing, References, Search };

    Form form = Form::Retrieve;
    std::int64_t id = 0;
    std::int64_t first = 1;
    std::int64_t last = 1;

    // Search texts as sent (percent-decoded); empty when absent.
    std::string fullText;
    std::string title;
    std::string author;
    std::string journal;
    std::string conference;
    std::string doi;
    std::int64_t yearFrom = 0;
    std::int64_t yearTo = 0;

    static constexpr std::int64_t kMaximumPageSize = 100;

    // The request, or the ResultCode that answers it.
    static std::variant<BridgeRequest, int> parse(const QueryParameters &query);
};
