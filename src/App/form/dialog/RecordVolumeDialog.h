#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

/// The translucent strip with the recording time and the microphone level; the meeting only
/// feeds it levels.
class RecordVolumeDialog : public QDialog {
    Q_OBJECT
public:
    /// The meter's largest value.
    static constexpr int kSteps = 20;

    explicit RecordVolumeDialog(QWidget* parent = nullptr);
    ~RecordVolumeDialog() override;

    /// The meter's value; 0 until a level arrives.
    int volume() const;

public slots:
    /// Shows db / 5 on the meter; values past the last step leave it where it was.
    void recordingVol(int db);

private:
    QProgressBar* m_volume = nullptr;
    QLabel* m_lbRecordTime = nullptr;
};
