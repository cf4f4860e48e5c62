#pragma once

#include <QString>

class ApiKeyStore;

// The OpenAlex API key of this run. It is kept in an ApiKeyStore (the
// desktop's keyring) and read from it once; when the store cannot keep it,
// a key the user enters is still used, for this run only. The key is never
// written to the settings, the log or a command line.
class OpenAlexKey
{
public:
    struct Read
    {
        QString key;     // empty: no key, OpenAlex is asked without one
        QString problem; // why the store could not be read; given once, by the read that failed
    };

    // Where the key is kept (nullptr: nowhere beyond this run). Forgets the
    // key this run held.
    static void setStore(ApiKeyStore *store);

    static Read read();

    // Keeps key, or forgets the kept one when key is empty. Returns empty
    // when the store did so; otherwise the message telling the user why not
    // and what happens instead.
    static QString write(const QString &key);
};
