#pragma once

#include <QObject>

/// A capture source the voice workflow reads audio from; one kind per way a device delivers
/// its sound.
class IAudioDevice : public QObject {
    Q_OBJECT
public:
    explicit IAudioDevice(QObject* parent = nullptr);
    ~IAudioDevice() override;
};
