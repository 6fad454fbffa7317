#pragma once

#include <QString>

class QDialog;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

/// The form both update prompts share: version line, release notes, progress bar and the
/// update, ignore, hide and stop buttons.
class UpgradeForm {
public:
    /// Builds the widgets on the dialog; `objectName` names the dialog when it has no name,
    /// `title` is the form's own window title. Slots are connected by object name.
    void setupUi(QDialog* dialog, const QString& objectName, const QString& title);

    /// The version line ("found a new version" and the version) and the release notes.
    void showVersion(const QString& version, const QString& content);
    /// Shows the bar at the given value.
    void showProgress(int percent);

    QGridLayout* gridLayout = nullptr;
    QFrame* narrowFrame = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* lbNewVersion = nullptr;
    QFrame* line = nullptr;
    QLabel* lbUpgradeContent = nullptr;
    QProgressBar* pbDownload = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnUpgrade = nullptr;
    QPushButton* btnIgnore = nullptr;
    QPushButton* btnHide = nullptr;
    QPushButton* btnStop = nullptr;
};
