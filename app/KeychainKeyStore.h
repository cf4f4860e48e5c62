#pragma once

#include "service/ApiKeyStore.h"

// The OpenAlex key in the desktop's keyring (the Secret Service, KWallet, ...),
// through QtKeychain. Each call waits for the keyring's answer, which may
// include the desktop asking the user to unlock it. Never falls back to a
// file in the clear: without a keyring each call fails with the reason.
class KeychainKeyStore : public ApiKeyStore
{
public:
    Outcome readKey() override;
    Outcome writeKey(const QString &key) override;
    Outcome removeKey() override;
};
