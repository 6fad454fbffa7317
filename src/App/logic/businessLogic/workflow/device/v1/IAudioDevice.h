#pragma once

#include "device/ContextContainer.h"

#include <QObject>
#include <QString>
#include <QVariant>

/// A device's microphone as the recording logic drives it: initialised once, started into a
/// named PCM file, stopped; every captured chunk comes out as `handleData`.
class IAudioDevice : public QObject, public ContextContainer {
    Q_OBJECT
public:
    explicit IAudioDevice(QObject* parent = nullptr);
    ~IAudioDevice() override;

public slots:
    virtual void init() = 0;
    virtual void start(QString name) = 0;
    virtual void stop() = 0;
    /// The current PCM file's full path; empty before the first initialisation.
    virtual QString filePath() = 0;

signals:
    /// One chunk of 16 kHz mono 16-bit PCM, valid only during the emission.
    void handleData(const char* data, qlonglong len);
    void deviceStateChanged(QString source, QString message, QVariant data);
};
