#pragma once

#include "device/ContextContainer.h"

#include <QByteArray>

/// Receiver of the converted system audio of a speaker capture source.
class ISpeakerCallback : public ContextContainer {
public:
    ~ISpeakerCallback() override;
    /// One chunk of 16 kHz mono 16-bit little-endian PCM, valid during the call only.
    virtual void onData(const QByteArray* data) = 0;
};
