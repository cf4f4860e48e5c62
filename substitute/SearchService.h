#pragma once

#include "substitute/CorpusReader.h"
#include "substitute/QueryParameters.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Answers the four request forms of the retired academic search service from
// the corpus database: retrieving a publication, searching, and the citing
// papers and references of a publication. Thread-safe: every call borrows a
// reader (connection) of its own.
class SearchService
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
        std::string body;
    };

    static constexpr std::int64_t maximumPageSize = 100;
    static constexpr const char *defaultApplicationId = "7B20C5E19F3A64D08E2B71C5A93F06D4E81B27CA";

    SearchService(std::string databasePath, std::vector<std::string> acceptedApplicationIds);
    ~SearchService();

    // Opens one reader at once, so that a missing or foreign database is
    // reported at start rather than on the first request.
    void checkDatabase();

    Answer answer(const QueryParameters &query);

    static std::string errorBody(int resultCode);

private:
    class Lease;
    std::unique_ptr<CorpusReader> borrowReader();
    void returnReader(std::unique_ptr<CorpusReader> reader);

    Answer answerForm(const QueryParameters &query, CorpusReader &reader);

    std::string m_databasePath;
    std::set<std::string> m_acceptedIds; // upper case
    std::mutex m_readersMutex;
    std::vector<std::unique_ptr<CorpusReader>> m_idleReaders;
};
