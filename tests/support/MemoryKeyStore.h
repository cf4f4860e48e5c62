#pragma once

#include "service/ApiKeyStore.h"

// An ApiKeyStore in memory for tests, which can be told to fail like a
// desktop without a keyring.
class MemoryKeyStore : public ApiKeyStore
{
public:
    Outcome readKey() override
    {
        ++reads;
        return outcome(key);
    }
    Outcome writeKey(const QString &newKey) override
    {
        ++writes;
        if (!failing)
            key = newKey;
        return outcome({});
    }
    Outcome removeKey() override
    {
        ++removals;
        if (!failing)
            key.clear();
        return outcome({});
    }

    QString key;
    bool failing = false;
    QString failure = QStringLiteral("No keychain service available");
    int reads = 0;
    int writes = 0;
    int removals = 0;

private:
    Outcome outcome(const QString &found) const
    {
        Outcome result;
        result.ok = !failing;
        if (failing)
            result.problem = failure;
        else
            result.key = found;
        return result;
    }
};
