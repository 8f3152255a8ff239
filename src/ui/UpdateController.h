#pragma once

#include <QObject>

namespace quillon::ui {

// The program's one way to look for a newer version of itself. This build
// carries no updater, so it reports notBuiltIn and never offers a check; the
// menu command and the Settings screen read the two values and stay honest.
class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    enum class Status { notBuiltIn, missingFeedURL, ready };
    Q_ENUM(Status)

    explicit UpdateController(QObject* parent = nullptr);

    Status status() const { return status_; }
    bool canCheckForUpdates() const { return canCheckForUpdates_; }

    // Offered only while canCheckForUpdates is true; without an updater it does nothing.
    void checkForUpdates();

signals:
    void statusChanged();
    void canCheckForUpdatesChanged();

private:
    Status status_ = Status::notBuiltIn;
    bool canCheckForUpdates_ = false;
};

} // namespace quillon::ui
