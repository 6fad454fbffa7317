#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class FileAudioInput;
class FileDataCallback;

/// Plays a PCM file through a file audio input and hands each chunk to its callback.
class FileDataRecorder : public QObject {
    Q_OBJECT
public:
    FileDataRecorder();
    ~FileDataRecorder() override;

    /// The file the input made by `init` plays.
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    void init();
    virtual void start();
    virtual void stop();
    /// Not owned.
    virtual void setCallback(FileDataCallback* callback) { m_callback = callback; }
    FileAudioInput* audioInput() const { return m_input.get(); }

public slots:
    void onFileData(QByteArray& msg);

private:
    void onNotify();

    std::unique_ptr<FileAudioInput> m_input;
    FileDataCallback* m_callback = nullptr;
    QString m_fileName;
};
