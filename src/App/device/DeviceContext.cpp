#include "device/DeviceContext.h"

#include "QsLog.h"
#include "device/ContextRegistry.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/device/v1/IAudioDevice.h"
#include "logic/common/DeviceHardwareInfo.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QThread>

namespace {

// A listener thread may still be inside the logic or the hardware record; it must have ended
// before either is freed. Its object goes to its own event loop for deletion.
void stopListener(IDeviceListener* listener) {
    if (!listener)
        return;
    listener->stopListen();
    if (QThread::currentThread() != listener)
        listener->wait();
}

// Work queued to the listener before its deferred deletion must find no context at all
// rather than this one, freed.
void retireListener(IDeviceListener*& listener) {
    if (!listener)
        return;
    stopListener(listener);
    listener->setContext(nullptr);
    listener->deleteLater();
    listener = nullptr;
}

} // namespace

DeviceContext::DeviceContext() {
    ContextRegistry::enrol(this);
}

DeviceContext::~DeviceContext() {
    ContextRegistry::withdraw(this);
    try {
        retireListener(listener);
        retireListener(systemListener);
        delete functionImpl;
        functionImpl = nullptr;
        // After the dispatcher, whose recording logic is connected to it.
        delete audioDevice;
        audioDevice = nullptr;
        // The logic goes before the hardware record: work it still finishes on its way out
        // (a pending long-press wait, timers) may read the record.
        delete logic;
        logic = nullptr;
        delete device;
        device = nullptr;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void DeviceContext::stopListeners() {
    stopListener(listener);
    stopListener(systemListener);
}

bool DeviceContext::isFunctionEnabled(bool defaultValue, const QString& word) const {
    if (!productInfo)
        return defaultValue;
    QReadLocker lock(&ProductInfo::dataLock());
    if (productInfo->enableFunctions.contains(word, Qt::CaseInsensitive))
        return true;
    if (productInfo->disableFunctions.contains(word, Qt::CaseInsensitive))
        return false;
    return defaultValue;
}

QString DeviceContext::token() const {
    QMutexLocker lock(&m_tokenLock);
    return m_token;
}

void DeviceContext::setToken(const QString& token) {
    QMutexLocker lock(&m_tokenLock);
    m_token = token;
}

bool DeviceContext::isVoiceFunctionOn() const {
    switch (messageType) {
    case HM_AudioRecord:
    case HM_Record:
    case HM_Typing:
    case HM_TransTyping:
    case HM_VoiceSearch:
        return flags.testFlag(Flag_On);
    default:
        return false;
    }
}

QList<WebWindow*> DeviceContext::keyActionWindows() const {
    QList<WebWindow*> windows;
    if (!productInfo)
        return windows;
    QReadLocker lock(&ProductInfo::dataLock());
    for (const KeyAction& action : productInfo->keyActions) {
        if (action.window)
            windows.append(action.window);
    }
    return windows;
}
