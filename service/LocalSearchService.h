#pragma once

#include <QString>

class UserInteraction;

// A search service the program runs itself for a data source; see
// ServiceLauncher, the one the program uses.
class LocalSearchService
{
public:
    virtual ~LocalSearchService() = default;

    // The service's request address ("http://127.0.0.1:PORT/json.svc/search")
    // for the data source chosen in the settings, starting the service first
    // when it is not running for that source. Empty when it cannot run; the
    // reason has then been shown to CallingForm.
    virtual QString searchServiceURL(UserInteraction &CallingForm) = 0;
};
