#pragma once

#include "analytics/UsageAnalytics.h"
#include "engine/RunEngine.h"
#include "ui/Confirmation.h"
#include "ui/DesktopServices.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QPushButton;
class QVBoxLayout;

namespace quillon {
class TaskScope;
}

namespace quillon::ui {

class UpdateController;

// Every setting, written straight into the engine (no save step), and the
// few maintenance actions: tag fetch, deck cleanup, history reset, setup again.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    enum class CollapseScope { subject, objective, lecture };
    static QString scopeName(CollapseScope scope); // "Subject", "Objective", "Lecture"

    SettingsView(RunEngine& engine, UpdateController& updates, DesktopServices services,
                 Confirm confirm = systemConfirm(), QWidget* parent = nullptr);
    ~SettingsView() override;

    // Where the usage figures come from; without one the card shows zeros.
    void setInsightsSource(std::function<UsageInsights()> source);

    // "1.4 (12)"; a missing part reads "?".
    static QString versionText(const QString& shortVersion, const QString& buildNumber);
    // The prefilled bug report, or an empty URL when it cannot be formed.
    static QUrl bugReportLink(const QString& version, const QString& osVersion, RunEngine::Connection state,
                              const QString& destinationDeck);
    // Empty when the address can be used; otherwise the one sentence to show.
    static QString conceptServiceURLProblem(const QString& address);

    CollapseScope collapseScope() const { return collapseScope_; }
    void setCollapseScope(CollapseScope scope);
    QString collapseValue() const { return collapseValue_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* insightsCard();
    QWidget* conceptSourceCard();
    QWidget* deckCard();
    QWidget* tagCard();
    QWidget* subdeckCard();
    QWidget* cleanupCard();
    QWidget* updatesCard();
    QWidget* helpCard();
    QWidget* supportCard();
    QWidget* historyCard();
    void refreshInsights();
    void refreshConceptSource();
    void refreshStoredKey();
    void applyServiceURL();
    void storeKey(const QString& key);
    void refreshDeckTexts();
    void refreshSubdecks();
    void refreshCleanup();
    void refreshHistory();
    void refreshUpdates();
    QStringList collapseOptions() const;

    RunEngine& engine_;
    UpdateController& updates_;
    DesktopServices services_;
    Confirm confirm_;
    std::function<UsageInsights()> insights_;
    CollapseScope collapseScope_ = CollapseScope::subject;
    QString collapseValue_;

    QList<QLabel*> insightValues_;
    QLineEdit* deckField_ = nullptr;
    QButtonGroup* versionScope_ = nullptr;
    QLabel* subdeckText_ = nullptr;
    QCheckBox* organize_ = nullptr;
    QWidget* keepBlock_ = nullptr;
    QCheckBox* keep_ = nullptr;
    QLabel* keepText_ = nullptr;
    QLabel* cleanupText_ = nullptr;
    QButtonGroup* cleanupScope_ = nullptr;
    QLabel* cleanupEmpty_ = nullptr;
    QComboBox* cleanupChooser_ = nullptr;
    QPushButton* moveBack_ = nullptr;
    QProgressBar* moveBackBusy_ = nullptr;
    QPushButton* checkUpdates_ = nullptr;
    QLabel* updateNote_ = nullptr;
    QPushButton* resetHistory_ = nullptr;
    QRadioButton* offlineSource_ = nullptr;
    QRadioButton* serviceSource_ = nullptr;
    QWidget* serviceBlock_ = nullptr;
    QLineEdit* serviceURL_ = nullptr;
    QLabel* serviceURLProblem_ = nullptr;
    QLineEdit* apiKey_ = nullptr;
    QPushButton* removeKey_ = nullptr;
    QLabel* keyNote_ = nullptr;
    QLabel* destinationText_ = nullptr;
    // Keyring calls are asynchronous; dropping the scope drops their replies with the view.
    std::unique_ptr<TaskScope> keyTasks_;
};

} // namespace quillon::ui
