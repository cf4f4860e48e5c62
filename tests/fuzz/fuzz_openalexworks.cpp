// Any bytes as an OpenAlex answer or a snapshot line: mapping the works
// never crashes. A JSON value of an unexpected type may throw; the bridge
// answers such a request as unavailable, so that is no fault here.

#include "substitute/AnswerJson.h"
#include "substitute/openalex/WorkMapper.h"
#include "substitute/snapshot/OpenAlexWork.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>

namespace {

void mapWork(const nlohmann::json &work)
{
    try {
        if (const auto mapped = WorkMapper::map(work))
            (void)AnswerJson::compact(mapped->publication);
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
    mapWork(answer); // a work
    if (answer.is_object() && answer.contains("results") && answer["results"].is_array()) {
        for (const nlohmann::json &work : answer["results"]) // a list of works
            mapWork(work);
    }
    static OpenAlexWorkParser parser;
    OpenAlexWork work;
    std::string error;
    parser.parse(text, work, error);
    return 0;
}
