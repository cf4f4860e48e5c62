#include "substitute/http/ServiceEndpoint.h"

ServiceEndpoint::ServiceEndpoint(SearchService &service)
    : m_service(service)
{
}

HttpFrontEnd::Reply ServiceEndpoint::handle(const HttpFrontEnd::Request &request)
{
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    if (target.substr(0, question) != path)
        return HttpFrontEnd::Reply::plainText(404, "Not Found\n");
    HttpFrontEnd::Reply reply;
    const QueryParameters query(question == std::string_view::npos ? std::string_view()
                                                                     : target.substr(question + 1));
    SearchService::Answer answer = m_service.answer(query);
    reply.body = std::move(answer.body);
    reply.logNote = "ResultCode=" + std::to_string(answer.resultCode) + " results="
                    + std::to_string(answer.resultCount) + (answer.fromCache ? " cached" : "");
    return reply;
}
