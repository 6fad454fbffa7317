/*
 * Builds a translucent frameless strip with a time label and a bar meter. The recording slot shows
 * the strip and refreshes both, while recordingVol refreshes only the meter; each level is mapped
 * by meterValue.
 */
#include "form/floating/RecordVolumeDialog.h"

#include "logic/client/AudioRecordVO.h"
#include "qui/control/BarVolume.h"

#include <QLabel>
#include <QVariant>

RecordVolumeDialog::RecordVolumeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RecordVolumeDialog"));
    setWindowTitle(QString());
    setFixedSize(252, 62);
    setStyleSheet(QStringLiteral("background-image: url( :/resource/image/volumebg.png);"));
    setProperty("canMove", true);
    m_volume = new BarVolume(this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setGeometry(10, 34, 231, 24);
    m_lbRecordTime = new QLabel(this);
    m_lbRecordTime->setObjectName(QStringLiteral("lbRecordTime"));
    m_lbRecordTime->setGeometry(10, 5, 131, 31);
    m_lbRecordTime->setMinimumHeight(25);
    m_lbRecordTime->setFont(QFont(QStringLiteral("Arial"), 12, 50));

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    m_lbRecordTime->setStyleSheet(QStringLiteral("background:transparent;color:#000000;"));
    m_volume->setStyleSheet(QStringLiteral("background:transparent"));
    m_volume->setSpace(5);
    m_volume->setPadding(5);
    m_volume->setRadius(0);
    m_volume->setBarColorStart(QColor(QStringLiteral("#0000BD")));
    m_volume->setBarColorMid(QColor(QStringLiteral("#0000CD")));
    m_volume->setBarColorEnd(QColor(QStringLiteral("#0000FF")));
    // Uses the same kSteps that meterValue clamps to.
    m_volume->setStep(kSteps);
}

RecordVolumeDialog::~RecordVolumeDialog() = default;

int RecordVolumeDialog::volume() const {
    return m_volume->value();
}

QString RecordVolumeDialog::elapsedText(const QString& recordTime, const QDateTime& now) {
    const QDateTime start =
        QDateTime::fromString(recordTime, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // An invalid start gives 0 seconds.
    const qint64 e = start.secsTo(now);
    return QStringLiteral("<font color=white>%1 : %2 : %3</font>")
        .arg(e / 3600)
        .arg((e / 60) % 60)
        .arg(e % 60);
}

int RecordVolumeDialog::meterValue(int db) {
    // A loud input must show a full meter, not freeze it at its last value.
    return qBound(0, db / 5, kSteps);
}

void RecordVolumeDialog::recording(AudioRecordVO* record, int db) {
    show();
    // Without a record only the meter changes, and the time label keeps its last text.
    if (record)
        m_lbRecordTime->setText(elapsedText(record->recordTime, QDateTime::currentDateTime()));
    m_volume->setValue(meterValue(db));
}

void RecordVolumeDialog::recordingVol(int db) {
    m_volume->setValue(meterValue(db));
}
