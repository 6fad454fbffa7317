#pragma once

#include "device/ContextContainer.h"

#include <QByteArray>

/// Receiver of the PCM chunks a capture source delivers.
class IRecordCallback : public ContextContainer {
public:
    ~IRecordCallback() override;
    /// One chunk of 16 kHz mono 16-bit PCM, owned by the source and valid during the call only.
    virtual void onData(const QByteArray* data) = 0;
};
