#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;

/// The embedded browser's settings (GPU acceleration of the web views), edited as a text map
/// that the owner fills and gets back through `updateBrowserSetting`; it stores nothing.
class BrowserSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit BrowserSettingsDialog(QWidget* parent = nullptr);

    /// Puts the check box into the state of `paramMap`["enableGpu"] ("1" on, else off);
    /// without the key nothing changes.
    void loadSettings();

    /// The settings being edited; keys other than "enableGpu" pass through.
    QMap<QString, QString> paramMap;

    QCheckBox* gpuCheckBox() const { return m_gpu; }

signals:
    void updateBrowserSetting(QMap<QString, QString> paramMap);

private:
    void confirm();

    QCheckBox* m_gpu = nullptr;
};
