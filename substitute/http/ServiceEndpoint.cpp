/*
 * Takes a request from its HTTP target to an answer. handle compares the path and passes the query
 * to answer, which checks the AppId, has the query parsed and only then calls the source. A
 * refusal at either step becomes an ordinary reply with a ResultCode in its body, not an HTTP
 * error. The set of accepted IDs is filled in the constructor and only read afterwards.
 */
#include "substitute/http/ServiceEndpoint.h"

#include "substitute/AnswerJson.h"
#include "substitute/http/SearchRequestParser.h"

#include <algorithm>
#include <cctype>

namespace
{
std::string upper(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

AnswerSource::Answer errorAnswer(int resultCode)
{
    AnswerSource::Answer answer;
    answer.resultCode = resultCode;
    answer.body = AnswerJson::errorAnswer(resultCode);
    return answer;
}
} // namespace

ServiceEndpoint::ServiceEndpoint(AnswerSource &source, const std::vector<std::string> &acceptedApplicationIds)
    : m_source(source)
{
    for (const auto &id : acceptedApplicationIds)
        m_acceptedIds.insert(upper(id));
}

AnswerSource::Answer ServiceEndpoint::answer(std::string_view queryString)
{
    const QueryParameters query(queryString);
    const auto appId = query.value("AppId");
    // Both sides are in upper case, so an ID matches however its letters are written.
    if (!appId || !m_acceptedIds.count(upper(*appId)))
        return errorAnswer(AnswerSource::NoAccess);
    const auto parsed = SearchRequestParser::parse(query);
    if (const auto *code = std::get_if<AnswerSource::ResultCode>(&parsed))
        return errorAnswer(*code);
    return m_source.answer(std::get<SearchRequest>(parsed));
}

HttpFrontEnd::Reply ServiceEndpoint::handle(const HttpFrontEnd::Request &request)
{
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    if (target.substr(0, question) != path)
        return HttpFrontEnd::Reply::plainText(404, "Not Found\n");
    // A target without "?" gives an empty query, which has no AppId and so ends as NoAccess.
    AnswerSource::Answer answer = this->answer(question == std::string_view::npos ? std::string_view()
                                                                                  : target.substr(question + 1));
    HttpFrontEnd::Reply reply;
    reply.body = std::move(answer.body);
    // Only the body has been moved out of answer; its counts and note can still be read.
    reply.logNote = "ResultCode=" + std::to_string(answer.resultCode) + " results="
                    + std::to_string(answer.resultCount) + (answer.fromCache ? " cached" : "");
    if (!answer.logNote.empty())
        reply.logNote += " " + answer.logNote;
    return reply;
}
