#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class KeyLineEdit;
class QButtonGroup;
class QGridLayout;
class QPushButton;

/// Picks the key combination a device key sends as its shortcut: pressed into a capture field
/// or chosen among presets; OK stores it in the current device's settings when the dialog
/// edits the M key's shortcut.
class ShortcutkeyDialog : public QDialog {
    Q_OBJECT
public:
    /// The setting name (case ignored) whose choice OK stores in the device settings.
    static const char* const ShortcutSettingName;

    explicit ShortcutkeyDialog(bool showPresets);
    ~ShortcutkeyDialog() override;

    /// Names the edited setting and shows the text; the chosen values stay as they are.
    void setShortcut(const QString& settingName, const QString& text);

    int chosenModifiers() const { return int(modifiers); }
    int chosenKey() const { return key; }
    QString shortcutText() const { return shortcut; }
    QString settingName() const { return setting; }

    KeyLineEdit* captureField() const { return leShortcut; }
    QGridLayout* presetGrid() const { return shortcutKeyGrid; }
    QPushButton* okButton() const { return pbOk; }
    QPushButton* cancelButton() const { return pbCancel; }

public slots:
    void shortcutKeyClicked();
    void accept() override;

private:
    void buildPresets();

    KeyLineEdit* leShortcut = nullptr;
    QGridLayout* shortcutKeyGrid = nullptr;
    QPushButton* pbOk = nullptr;
    QPushButton* pbCancel = nullptr;

    quint32 modifiers = 0;
    qint32 key = 0;
    QString shortcut;
    QString setting;
    QList<QPair<QString, QString>> presets;
    QButtonGroup* presetGroup = nullptr;
};
