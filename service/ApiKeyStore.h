#pragma once

#include <QString>

// A place that keeps the OpenAlex API key between runs, out of the settings
// file. The program uses the desktop's keyring (KeychainKeyStore); tests use
// a store of their own, so that no test depends on a keyring.
class ApiKeyStore
{
public:
    struct Outcome
    {
        bool ok = false;
        QString key;     // what readKey found; empty when none is kept
        QString problem; // why the store failed; never contains the key
    };

    virtual ~ApiKeyStore() = default;

    virtual Outcome readKey() = 0;
    virtual Outcome writeKey(const QString &key) = 0;
    virtual Outcome removeKey() = 0;
};
