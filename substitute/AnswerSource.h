#pragma once

#include "substitute/SearchRequest.h"

#include <cstddef>
#include <memory>
#include <string>

// Where the service's answers come from. The HTTP front end reads and checks
// a request, hands it here and sends back the answer's body; it does not know
// what stands behind (the corpus database, an online index). Called from many
// worker threads at once.
class AnswerSource
{
public:
    enum ResultCode {
        Success = 0,
        NoAccess = 1,
        InvalidParameters = 2,
        Unavailable = 3,
        NotSupported = 4,
    };

    struct Answer
    {
        int resultCode = Success;
        std::size_t resultCount = 0;
        std::shared_ptr<const std::string> body; // shared: kept answers are sent without a copy
        bool fromCache = false;
        std::string logNote; // appended to the request's log line; never a secret
    };

    virtual ~AnswerSource() = default;

    virtual Answer answer(const SearchRequest &request) = 0;
};
