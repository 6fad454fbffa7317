#pragma once

#include <QDateTime>
#include <QDialog>

class AudioRecordVO;
class BarVolume;
class QLabel;

/// The translucent strip with the running time of a recording and the microphone level.
class RecordVolumeDialog : public QDialog {
    Q_OBJECT
public:
    /// The meter's largest value.
    static constexpr int kSteps = 20;

    explicit RecordVolumeDialog(QWidget* parent = nullptr);
    ~RecordVolumeDialog() override;

    /// The meter's value; 0 until a level arrives.
    int volume() const;
    BarVolume* meter() const { return m_volume; }
    QLabel* timeLabel() const { return m_lbRecordTime; }

    /// "<font color=white>h : m : s</font>" of the time since a start written
    /// "yyyy-MM-dd hh:mm:ss"; a start in another form counts as no time at all.
    static QString elapsedText(const QString& recordTime, const QDateTime& now);
    /// The meter value of a level: db / 5, held within the meter's steps.
    static int meterValue(int db);

public slots:
    /// Shows the strip, the time the recording has run and the level.
    void recording(AudioRecordVO* record, int db);
    /// Shows the level on the meter.
    void recordingVol(int db);

private:
    BarVolume* m_volume = nullptr;
    QLabel* m_lbRecordTime = nullptr;
};
