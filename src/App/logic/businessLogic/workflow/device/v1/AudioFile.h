#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

class QFile;

/// The write-only sink between a microphone input and the recording: every chunk the input
/// pushes is appended to a PCM file under the data root, then handed to the data callback.
class AudioFile : public QIODevice {
public:
    using DataCallback = std::function<void(const char* data, qint64 len)>;

    AudioFile();
    ~AudioFile() override;

    /// Closes and drops the current file, then prepares (without opening) the file of `name`.
    void setFileName(const QString& name);
    /// Opens the sink and the file, write-only and truncated; a file that cannot be opened
    /// still lets every chunk through to the callback.
    void start();
    /// Closes the sink, then the file when it is open.
    void stop();
    /// The prepared file's full path; empty when none is prepared.
    QString fileName() const;
    void setDataCallback(DataCallback callback);

    /// Writes the chunk to the file, then calls the callback; the whole length always, so the
    /// input never stalls on a file that did not open.
    qint64 writeData(const char* data, qint64 len) override;
    /// The sink is never read.
    qint64 readData(char* data, qint64 maxlen) override;

    /// "<data root>/record/temp/<name>.pcm".
    static QString pathFor(const QString& name);

private:
    void releaseFile();

    std::unique_ptr<QFile> m_file;
    DataCallback m_dataCallback;
};
