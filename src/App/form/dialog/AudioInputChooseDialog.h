#pragma once

#include "logic/businessLogic/FunctionImplTypes.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

/// Chooses the current device's microphone among the system's audio inputs, and starts and
/// ends a meeting recording by hand.
class AudioInputChooseDialog : public QDialog {
    Q_OBJECT
public:
    explicit AudioInputChooseDialog(QWidget* parent = nullptr);
    ~AudioInputChooseDialog() override;

    QComboBox* deviceBox() const { return cbAudioInputDevices; }

public slots:
    void on_buttonBox_accepted();
    void on_pbStartMeeting_clicked();
    void on_pbEndMeeting_clicked();
    void on_cbAudioInputDevices_currentIndexChanged(int index);

private:
    void fillDevices();
    void sendMeeting(PelorinFunctionFlag flag, const QString& message);

    QDialogButtonBox* buttonBox = nullptr;
    QLabel* label = nullptr;
    QComboBox* cbAudioInputDevices = nullptr;
    QPushButton* pbEndMeeting = nullptr;
    QPushButton* pbStartMeeting = nullptr;
};
