#pragma once

#include <QAudio>
#include <QBuffer>
#include <QObject>
#include <QTimer>

/// A recorded PCM file in the role of a pull-mode audio input.
class FileAudioInput : public QObject {
    Q_OBJECT
public:
    explicit FileAudioInput(const QString& fileName);

    void start();
    void stop();
    /// The next bytes, at most maxSize; the end of the data reports IdleState.
    QByteArray read(qint64 maxSize);
    void setBufferSize(int size);
    void setNotifyInterval(int ms) { m_interval = ms; }

signals:
    void stateChanged(QAudio::State newState);
    void notify();

private:
    QBuffer m_buffer;
    QTimer* m_timer;
    int m_interval = 100;
    QString m_fileName;
};
