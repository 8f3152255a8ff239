/*
 * Holds the concept service's API key either in a member or in the system keyring through
 * self-deleting QtKeychain jobs. Each keyring call starts a job, suspends on JobAwaiter until the
 * job finishes, then maps the job's error to a key or a KeyStoreResult. When no keyring backend
 * answers, the key is held in sessionKey_ and served from there until a write succeeds.
 */
#include "concepts/ApiKeyStore.h"

#include <QObject>

#include <qt6keychain/keychain.h>

#include <coroutine>

namespace quillon {

namespace {

// Suspends until a keychain job has finished; the job deletes itself after.
class JobAwaiter {
public:
    explicit JobAwaiter(QKeychain::Job* job)
        : job_(job) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        receiver_ = std::make_unique<QObject>();
        // The queued connection resumes the coroutine from the event loop, not inside the finished
        // emission, and receiver_ is the connection's context object.
        QObject::connect(
            job_, &QKeychain::Job::finished, receiver_.get(), [h](QKeychain::Job*) { h.resume(); },
            Qt::QueuedConnection);
        job_->start();
    }
    // Destroying the context object drops the connection.
    void await_resume() noexcept { receiver_.reset(); }

private:
    QKeychain::Job* job_;
    std::unique_ptr<QObject> receiver_;
};

// These errors count as a missing keyring, so writeKey falls back to the session key instead of
// failing.
bool noKeyring(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

} // namespace

Task<QString> InMemoryApiKeyStore::readKey() {
    co_return key_;
}

Task<KeyStoreResult> InMemoryApiKeyStore::writeKey(QString key) {
    key_ = std::move(key);
    co_return KeyStoreResult{};
}

KeyringApiKeyStore::KeyringApiKeyStore(QString service, QString account)
    : service_(std::move(service))
    , account_(std::move(account)) {}

Task<QString> KeyringApiKeyStore::readKey() {
    if (sessionKey_)
        co_return *sessionKey_;
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text file
    job->setKey(account_);
    co_await JobAwaiter(job);
    // Any keyring error reads as no key.
    co_return job->error() == QKeychain::NoError ? job->textData() : QString();
}

Task<KeyStoreResult> KeyringApiKeyStore::writeKey(QString key) {
    QKeychain::Job* job = nullptr;
    if (key.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(service_);
    } else {
        auto* write = new QKeychain::WritePasswordJob(service_);
        write->setTextData(key);
        job = write;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account_);
    co_await JobAwaiter(job);
    const QKeychain::Error error = job->error();
    // Removing a key that was never stored still succeeds, and success clears the session key so
    // later reads go back to the keyring.
    if (error == QKeychain::NoError || (key.isEmpty() && error == QKeychain::EntryNotFound)) {
        sessionKey_.reset();
        co_return KeyStoreResult{};
    }
    if (noKeyring(error)) {
        // An empty key is held too: after writeKey("") without a keyring, readKey returns empty
        // without asking the keyring.
        sessionKey_ = key;
        co_return KeyStoreResult{true, false, key.isEmpty() ? QString() : noKeyringMessage};
    }
    co_return KeyStoreResult{false, false,
                             QStringLiteral("The keyring refused the API key (") + job->errorString() +
                                 QStringLiteral(") -- unlock the keyring and enter the key again.")};
}

std::unique_ptr<ApiKeyStore> makeSystemApiKeyStore() {
    return std::make_unique<KeyringApiKeyStore>();
}

} // namespace quillon
