#pragma once

#include "service/ServiceSettings.h"
#include "support/SubstituteService.h"

#include <cstdio>

// Points the client at a started substitute service; false, after saying
// why, when the service did not start.
inline bool useBenchService(const SubstituteService &service)
{
    if (!service.isRunning()) {
        std::fprintf(stderr, "mas-substitute did not start: %s\n", qPrintable(service.errorText()));
        return false;
    }
    ServiceSettings::setSearchServiceURL(service.searchServiceURL());
    ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());
    return true;
}
