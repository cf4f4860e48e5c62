// Any bytes as the query of a request to the substitute service: parsing it
// and answering it from the shipped corpus never crashes, and every request
// it takes gets an answer.

#include "substitute/corpus/SearchService.h"
#include "substitute/http/QueryParameters.h"
#include "substitute/http/SearchRequestParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static SearchService service(QUARLEN_CORPUS_DB, 1 << 20);
    const QueryParameters query(std::string_view(reinterpret_cast<const char *>(data), size));
    const auto parsed = SearchRequestParser::parse(query);
    if (const SearchRequest *request = std::get_if<SearchRequest>(&parsed)) {
        if (!service.answer(*request).body) {
            std::fputs("a request went unanswered\n", stderr);
            std::abort();
        }
    }
    return 0;
}
