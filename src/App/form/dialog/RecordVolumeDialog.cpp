/*
 * Shows a small frameless, always-on-top, 80%-opaque window with a time label and a level meter
 * that runs from 0 to kSteps. recordingVol maps each incoming level onto the meter.
 */
#include "form/dialog/RecordVolumeDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVariant>

RecordVolumeDialog::RecordVolumeDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString());
    setFixedSize(252, 62);
    setProperty("canMove", true);
    m_volume = new QProgressBar(this);
    m_volume->setGeometry(10, 34, 231, 24);
    m_volume->setRange(0, kSteps);
    m_volume->setValue(0);
    m_volume->setTextVisible(false);
    m_volume->setStyleSheet(QStringLiteral("background:transparent"));
    m_lbRecordTime = new QLabel(this);
    m_lbRecordTime->setGeometry(10, 5, 131, 31);
    m_lbRecordTime->setMinimumHeight(25);
    m_lbRecordTime->setFont(QFont(QStringLiteral("Arial"), 12, 50));
    m_lbRecordTime->setStyleSheet(QStringLiteral("background:transparent;color:#000000;"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
}

RecordVolumeDialog::~RecordVolumeDialog() = default;

int RecordVolumeDialog::volume() const {
    return m_volume->value();
}

void RecordVolumeDialog::recordingVol(int db) {
    // Integer division truncates toward zero. 37 gives 7, 101 gives 20 and -4 gives 0, all of
    // which are shown. 105 gives 21 and -5 gives -1, and both leave the meter unchanged.
    const int value = db / 5;
    if (value < 0 || value > kSteps)
        return;
    m_volume->setValue(value);
}
