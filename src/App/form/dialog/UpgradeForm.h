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
    /// What both prompts do after building the form: no help button, the buttons' UI texts,
    /// the window title from the UI text `titleKey` (default `titleText`), and the bar and the
    /// stop and hide buttons hidden.
    void prepare(QDialog* dialog, const char* titleKey, const char* titleText);

    /// The version line ("found a new version" and the version) and the release notes; a
    /// major version makes the prompt application modal.
    void showVersion(QDialog* dialog, const QString& version, const QString& content, bool major);
    /// Shows the bar at the given value.
    void showProgress(int percent);
    /// The warning that a prompt of a major version cannot be closed.
    static void refuseMajorClose();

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
