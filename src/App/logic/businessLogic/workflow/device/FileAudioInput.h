#pragma once

#include <QAudio>
#include <QBuffer>
#include <QObject>
#include <QTimer>

/// Plays the test-data folder's PCM files as if they came from an audio input: one file per
/// run, handed out by `read` on every tick, with a process-wide counter that moves to the next
/// file each time one is played to its end.
class FileAudioInput : public QObject {
    Q_OBJECT
public:
    FileAudioInput();
    ~FileAudioInput() override;

    void setBufferSize(int bytes);
    void setNotifyInterval(int milliseconds);
    int notifyInterval() const { return m_notifyInterval; }

    /// Loads the next file and starts ticking; with no file to play it warns and goes idle
    /// on the next turn of the event loop.
    void start();
    /// Closes the file and stops ticking; reports stopped. The counter stays.
    void stop();
    /// Up to `maximum` next bytes; the read that reaches the end reports idle first.
    QByteArray read(qint64 maximum);

    /// The file the next run plays: <data root>/testdata/*.pcm sorted without regard to case.
    static QStringList testFiles();
    /// Index of the next file, shared by every input of the process.
    static int fileCounter();

signals:
    void stateChanged(QAudio::State newState);
    void notify();

private:
    QBuffer m_buffer;
    QTimer* m_timer;
    int m_notifyInterval = 100;
    /// Set while an idle report for a missing file waits for its turn; `stop` cancels it.
    bool m_idlePending = false;
};
