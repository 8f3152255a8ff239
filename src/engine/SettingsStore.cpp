#include "engine/SettingsStore.h"

namespace quillon {

SettingsStore::SettingsStore(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

bool SettingsStore::contains(const QString& key) const {
    return settings_->contains(key);
}

QString SettingsStore::readText(const QString& key, const QString& fallback) const {
    const QVariant v = settings_->value(key);
    if (!v.isValid())
        return fallback;
    // A one-element list comes back from an INI file as plain text; anything
    // else that is not text is not a text setting.
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return v.toString();
    return fallback;
}

bool SettingsStore::readBool(const QString& key, bool fallback) const {
    const QVariant v = settings_->value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // INI files keep booleans as the words true and false.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return fallback;
}

QStringList SettingsStore::readList(const QString& key) const {
    const QVariant v = settings_->value(key);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    return {};
}

void SettingsStore::writeText(const QString& key, const QString& value) {
    write(key, value);
}

void SettingsStore::writeBool(const QString& key, bool value) {
    write(key, value);
}

void SettingsStore::writeList(const QString& key, const QStringList& value) {
    write(key, value);
}

void SettingsStore::write(const QString& key, const QVariant& value) {
    unsaved_.insert(key, value);
    if (settings_->status() != QSettings::NoError) {
        // QSettings keeps reporting an error once it had one (even from
        // reading at its creation); a fresh object tells whether this write,
        // which carries the earlier values too, gets through.
        const QString file = settings_->fileName();
        settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    for (auto it = unsaved_.constBegin(); it != unsaved_.constEnd(); ++it)
        settings_->setValue(it.key(), it.value());
    settings_->sync();
    const QSettings::Status status = settings_->status();
    QString error;
    if (status == QSettings::NoError) {
        unsaved_.clear();
    } else {
        error = status == QSettings::AccessError
                    ? QStringLiteral("could not write ") + settings_->fileName()
                    : settings_->fileName() + QStringLiteral(" is not a settings file this program can read");
    }
    if (observer_)
        observer_(error);
}

} // namespace quillon
