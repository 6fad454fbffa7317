/*
 * Ties the system-audio chain head's start and stop to the speaker device's start and stop. Both
 * always report success, even when no device is set.
 */
#include "logic/businessLogic/workflow/device/speaker/SpeakerWorkHandler.h"

#include "logic/businessLogic/workflow/device/speaker/ISpeakerDevice.h"

#include "QsLog.h"

// The device may be null, and each handler checks for that before using it.
SpeakerWorkHandler::SpeakerWorkHandler(ISpeakerDevice* device) : m_device(device) {}

SpeakerWorkHandler::~SpeakerWorkHandler() = default;

bool SpeakerWorkHandler::startHandle() {
    QLOG_DEBUG() << "[Workflow] SpeakerWorkHandler::startHandle()";
    if (m_device)
        m_device->start();
    return true;
}

bool SpeakerWorkHandler::stopHandle() {
    if (m_device)
        m_device->stop();
    return true;
}

QSharedPointer<WorkData> SpeakerWorkHandler::messageHandle(QSharedPointer<WorkData>) {
    return {};
}
