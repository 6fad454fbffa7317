/*
 * Ties the head node's start and stop to the capture device and ignores messages. With a null
 * device, start and stop still return true.
 */
#include "logic/businessLogic/workflow/RecordWorkHandler.h"

#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include "QsLog.h"

RecordWorkHandler::RecordWorkHandler(IRecordDevice* device) : m_device(device) {}

RecordWorkHandler::~RecordWorkHandler() = default;

bool RecordWorkHandler::startHandle() {
    QLOG_DEBUG() << "[Workflow] RecordAdapter::startHandle()";
    if (m_device)
        m_device->start();
    return true;
}

bool RecordWorkHandler::stopHandle() {
    if (m_device)
        m_device->stop();
    return true;
}

QSharedPointer<WorkData> RecordWorkHandler::messageHandle(QSharedPointer<WorkData>) {
    return {};
}
