#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace quillon {

// The preferences file holding the "Tessaro.*" keys (INI). Every write is
// synced at once so the window and the command line see each other's changes.
class SettingsStore {
public:
    explicit SettingsStore(const QString& file);

    bool contains(const QString& key) const;
    QString readText(const QString& key, const QString& fallback) const;
    // A stored value that is not a boolean reads as fallback.
    bool readBool(const QString& key, bool fallback) const;
    QStringList readList(const QString& key) const;

    void writeText(const QString& key, const QString& value);
    void writeBool(const QString& key, bool value);
    void writeList(const QString& key, const QStringList& value);

    // Told after every write: empty when it reached the file, else why not.
    void setWriteObserver(std::function<void(const QString& error)> observer) {
        observer_ = std::move(observer);
    }

private:
    void write(const QString& key, const QVariant& value);
    std::unique_ptr<QSettings> settings_;
    std::function<void(const QString&)> observer_;
    // Written values that have not reached the file yet; sent again with the next write.
    QVariantMap unsaved_;
};

} // namespace quillon
