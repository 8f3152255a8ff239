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
    settings_->setValue(key, value);
    settings_->sync();
    if (!observer_)
        return;
    switch (settings_->status()) {
    case QSettings::NoError:
        observer_(QString());
        break;
    case QSettings::AccessError:
        observer_(QStringLiteral("could not write ") + settings_->fileName());
        break;
    case QSettings::FormatError:
        observer_(settings_->fileName() + QStringLiteral(" is not a settings file this program can read"));
        break;
    }
}

} // namespace quillon
