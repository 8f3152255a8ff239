#pragma once

// Fixed values of this build.

#include <QString>
#include <QUrl>

namespace quillon::ui {

// The terms the user must have accepted; a stored acceptance of any other
// version does not count.
inline const QString currentTermsVersion = QStringLiteral("2026-07-20");

inline const QUrl termsOfServiceUrl{QStringLiteral("https://quillon.app/terms")};
inline const QUrl privacyPolicyUrl{QStringLiteral("https://quillon.app/privacy")};
// Where the Anki desktop program is downloaded from.
inline const QString supportMailAddress = QStringLiteral("support@quillon.app");
inline const QUrl ankiDownloadUrl{QStringLiteral("https://apps.ankiweb.net")};

} // namespace quillon::ui
