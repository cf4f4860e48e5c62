#include "substitute/AnswerJson.h"

#include <stdexcept>

namespace AnswerJson
{

std::string compact(const Json &json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string withResults(const Json &answer, std::string_view publicationTexts)
{
    const std::string frame = compact(answer);
    // The envelope holds no outside text, so the only empty Result array is
    // the one to fill.
    constexpr std::string_view emptyResult = "\"Result\":[]";
    const std::size_t found = frame.find(emptyResult);
    if (found == std::string::npos)
        throw std::logic_error("the answer has no empty Result array");
    const std::size_t insertAt = found + emptyResult.size() - 1;
    std::string text;
    text.reserve(frame.size() + publicationTexts.size());
    text.append(frame, 0, insertAt);
    text.append(publicationTexts);
    text.append(frame, insertAt);
    return text;
}

} // namespace AnswerJson
