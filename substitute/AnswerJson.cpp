/*
 * Writes an answer as text in two parts that are joined at the end. envelope builds the outer
 * object, compact turns it into a frame whose Result array is still empty, and withResults splices
 * in publication texts that were serialized earlier. publicationPage runs these steps for a page
 * of results, while errorAnswer hands out shared texts built once.
 */
#include "substitute/AnswerJson.h"

#include <algorithm>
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
    // The match is 11 characters long, so found + 10 is the index of the closing bracket and the
    // texts land between the brackets. With no texts the frame comes out unchanged.
    const std::size_t insertAt = found + emptyResult.size() - 1;
    std::string text;
    text.reserve(frame.size() + publicationTexts.size());
    text.append(frame, 0, insertAt);
    text.append(publicationTexts);
    text.append(frame, insertAt);
    return text;
}

std::string publicationPage(std::int64_t first, std::size_t count, std::int64_t totalItems,
                            std::string_view publicationTexts)
{
    Json publication = Json::object();
    publication["__type"] = "PublicationResponse:http://research.microsoft.com";
    // EndIdx is inclusive: first 11 with count 10 gives 20. An empty page gives first - 1.
    publication["EndIdx"] = first + std::int64_t(count) - 1;
    publication["Result"] = Json::array(); // the Publication texts go here
    publication["StartIdx"] = first;
    publication["TotalItem"] = totalItems;
    return withResults(envelope(0, std::move(publication)), publicationTexts); // ResultCode 0: success
}

Json envelope(int resultCode, Json publication)
{
    Json d = Json::object();
    d["__type"] = "Response:http://research.microsoft.com";
    d["Author"] = nullptr;
    d["Conference"] = nullptr;
    d["Domain"] = nullptr;
    d["Journal"] = nullptr;
    d["Keyword"] = nullptr;
    d["Organization"] = nullptr;
    d["Publication"] = std::move(publication);
    d["ResultCode"] = resultCode;
    d["Trend"] = nullptr;
    d["Version"] = "1.2";
    Json root = Json::object();
    root["d"] = std::move(d);
    return root;
}

std::shared_ptr<const std::string> errorAnswer(int resultCode)
{
    const auto text = [](int code) { return std::make_shared<const std::string>(compact(envelope(code, nullptr))); };
    // The answers for the error codes never change.
    static const std::shared_ptr<const std::string> answers[] = {text(0), text(1), text(2), text(3), text(4)};
    // Codes outside the table take its nearest end: 7 gives the answer for 4, and -1 the one for
    // 0.
    return answers[std::clamp(resultCode, 0, 4)];
}

} // namespace AnswerJson
