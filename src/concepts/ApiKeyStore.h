#pragma once

// Where the concept service's API key lives: the system keyring, never the
// settings file, the history or a log. Where no keyring service runs, the key
// is kept for this session only and the user is told so.

#include "async/Task.h"

#include <QString>

#include <memory>

namespace quillon {

struct KeyStoreResult {
    bool ok = true;        // the key is usable for this session
    bool persisted = true; // false: kept in memory only, gone when the program ends
    QString message;       // one sentence for the user; empty when all went well
};

class ApiKeyStore {
public:
    virtual ~ApiKeyStore() = default;
    // The stored key, or empty when none is stored or the keyring cannot be read.
    virtual Task<QString> readKey() = 0;
    // An empty key removes it.
    virtual Task<KeyStoreResult> writeKey(QString key) = 0;
};

// For tests and for machines without a keyring: the key lives as long as the object.
class InMemoryApiKeyStore : public ApiKeyStore {
public:
    Task<QString> readKey() override;
    Task<KeyStoreResult> writeKey(QString key) override;

private:
    QString key_;
};

// The system keyring through QtKeychain (the Secret Service on Linux desktops).
class KeyringApiKeyStore : public ApiKeyStore {
public:
    explicit KeyringApiKeyStore(QString service = QStringLiteral("Quillon"),
                                QString account = QStringLiteral("conceptServiceKey"));
    Task<QString> readKey() override;
    Task<KeyStoreResult> writeKey(QString key) override;

    static inline const QString noKeyringMessage = QStringLiteral(
        "No keyring service is running, so the API key is kept only until Quillon quits -- start a keyring "
        "(for example GNOME Keyring or KWallet) to keep it.");

private:
    QString service_;
    QString account_;
    std::optional<QString> sessionKey_; // set when the keyring could not take the key
};

std::unique_ptr<ApiKeyStore> makeSystemApiKeyStore();

} // namespace quillon
