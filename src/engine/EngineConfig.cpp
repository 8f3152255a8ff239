#include "engine/EngineConfig.h"

#include <QStandardPaths>

namespace quillon {

QString EngineConfig::defaultDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tessaro");
}

QString EngineConfig::defaultSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillon/Quillon.ini");
}

EngineConfig EngineConfig::production() {
    EngineConfig config;
    config.dataDir = defaultDataDir();
    config.settingsFile = defaultSettingsFile();
    return config;
}

} // namespace quillon
