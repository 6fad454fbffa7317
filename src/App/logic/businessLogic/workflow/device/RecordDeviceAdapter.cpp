/*
 * Selects one of three capture sources and forwards start, stop and the receiver to it. The packet
 * and test-file sources are built once, in the constructor; the microphone source is rebuilt at
 * every selection. start connects the device listener's frames to the packet source before
 * starting the selected source, and stop disconnects them, so the packet source receives frames
 * only between the two calls.
 */
#include "logic/businessLogic/workflow/device/RecordDeviceAdapter.h"

#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/FileDataRecordDevice.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"

#include "QsLog.h"

#include <stdexcept>

RecordDeviceAdapter::RecordDeviceAdapter(DeviceContext* context)
    : m_rowData(new RowDataRecordDevice), m_fileData(new FileDataRecordDevice(context)) {
    // The test-file source is initialised once here, while the microphone source is initialised at
    // each selection.
    m_fileData->init();
    m_context = context;
}

RecordDeviceAdapter::~RecordDeviceAdapter() = default;

void RecordDeviceAdapter::setRecordDevice(int type) {
    QLOG_DEBUG() << "setRecordDevice type = " << type;
    // The old source loses its receiver before the switch, so only the selected source calls it.
    if (m_current)
        m_current->setCallback(nullptr);
    m_type = type;
    switch (type) {
    case 0:
        m_audioRecord.reset(new AudioRecord(m_context));
        m_audioRecord->init();
        m_current = m_audioRecord.data();
        break;
    case 1:
        m_current = m_rowData.data();
        break;
    case 2:
        m_current = m_fileData.data();
        break;
    default:
        throw std::logic_error("RecordDevice::setRecordDevice ErrorType");
    }
    m_current->setCallback(m_callback);
}

void RecordDeviceAdapter::start() {
    if (m_context && m_context->listener)
        connect(m_context->listener, &IDeviceListener::notifyRowdata, m_rowData.data(),
                &RowDataRecordDevice::onSbcData, Qt::UniqueConnection);
    if (m_current) {
        m_current->restartRecording();
        m_current->start();
    }
}

void RecordDeviceAdapter::stop() {
    if (m_context && m_context->listener)
        disconnect(m_context->listener, &IDeviceListener::notifyRowdata, m_rowData.data(),
                   &RowDataRecordDevice::onSbcData);
    if (m_current)
        m_current->stop();
}

void RecordDeviceAdapter::setCallback(IRecordCallback* callback) {
    m_callback = callback;
}
