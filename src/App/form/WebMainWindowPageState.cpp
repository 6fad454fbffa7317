// Device state that reaches the pages: battery, DPI, report rate, lighting, firmware offers,
// recording and meeting events, the battery refresh and the logo click.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/CefViewWidget.h"
#include "logic/common/DeiveStatus.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"

#include "ui_WebMainWindow.h"

#include <QMutexLocker>

namespace {
// Tab id of the meeting tab, always compared without regard to letter case.
const QString MeetingTabId = QStringLiteral("conferenceAssistant");
} // namespace

// Finds the device page through the tab bar's search for a type-1 tab from the current index. A
// negative result, or no UI, gives null, and each setter below then does nothing.
CefViewWidget* WebMainWindow::devicePageView() const {
    if (!ui)
        return nullptr;
    const int index = zTabBar()->indexOfTabType(ui->webTabWidget->currentIndex(), 1);
    return index < 0 ? nullptr : webViewAt(index);
}

void WebMainWindow::setBattery(int battery) {
    if (CefViewWidget* view = devicePageView())
        view->setBattery(battery);
}

void WebMainWindow::setCurrentDpi(int dpiIx, int dpiVal) {
    // The toast shows the DPI value, while the page gets only its index.
    Toast::instance()->show(0, TUI::tr("DPI: %1").arg(dpiVal), 1000);
    if (CefViewWidget* view = devicePageView())
        view->setCurrentDpi(dpiIx);
}

void WebMainWindow::setRptRate(int rptRateIx, int rptRateVal) {
    Toast::instance()->show(0, TUI::tr("RPT: %1").arg(rptRateVal), 1000);
    if (CefViewWidget* view = devicePageView())
        view->setRptRate(rptRateIx);
}

void WebMainWindow::setLightingEffect(int status, int effectIx) {
    if (CefViewWidget* view = devicePageView())
        view->setLightingEffect(status, effectIx);
}

void WebMainWindow::showFirmwareUpgrade(int flag) {
    if (CefViewWidget* view = devicePageView())
        view->showFirmwareUpgrade(flag);
}

void WebMainWindow::updateSoundRecording() {
    if (CefViewWidget* view = devicePageView())
        view->updateSoundRecording();
}

void WebMainWindow::setSerialNum(QString serial) {
    if (CefViewWidget* view = devicePageView())
        view->setSerialNum(serial);
}

void WebMainWindow::updateCursor(int value) {
    if (CefViewWidget* view = devicePageView())
        view->updateCursor(value);
}

void WebMainWindow::hideDeviceMenus() {
    if (CefViewWidget* view = devicePageView())
        view->hiddenMenu();
}

// Only notifications of type 1 are handled; the old status is ignored.
void WebMainWindow::deviceStatusChange(NotifyType type, QVariant, QVariant newStatus) {
    if (int(type) != 1)
        return;
    // The tab bar is repainted before the payload is checked, so it redraws even when the new
    // status is not a device status.
    zTabBar()->update();
    if (newStatus.userType() != qMetaTypeId<DeiveStatus>()) {
        QLOG_DEBUG() << "deviceStatusChange: the new status is no device status";
        return;
    }
    const int battery = newStatus.value<DeiveStatus>().battery;
    QLOG_TRACE() << "deviceStatusChange. battery:" << battery;
    // No level reported yet: the device is neither low nor recovered.
    if (battery < 0)
        return;
    // A level of 19 emits the warning and 20 the recovery; one of the two is emitted on every
    // status change with a known level, not only when the level crosses 20.
    if (battery < 20)
        emit lowBatteryWarning();
    else
        emit lowBatteryRecovery();
}

void WebMainWindow::onTimeout() {
    try {
        // The contexts are copied under the device lock and refreshed after it is released, so
        // listener calls never run while it is held.
        QList<DeviceContext*> contexts;
        {
            QMutexLocker lock(&RunEnv::deviceLock());
            contexts = RunEnv::deviceContexts.values();
        }
        for (DeviceContext* context : contexts) {
            // Each context is pinned, so a device removed after the copy is skipped.
            const ContextPin held = RunEnv::pin(context);
            if (!held || !held->listener)
                continue;
            QLOG_DEBUG() << "refresh the quantity of electricity.";
            held->listener->refresh();
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void WebMainWindow::updateBatteryToWebDev() {
    const ContextPin current = RunEnv::pinCurrentDevice();
    if (!current) {
        QLOG_DEBUG() << "Failed to send updateBatteryToWebDev event - device is nullptr";
        return;
    }
    // The page comes from the shared device view, not the tab bar; -1 is sent when the context has
    // no device object.
    auto* view = qobject_cast<CefViewWidget*>(RunEnv::deviceView.data());
    if (!view) {
        QLOG_DEBUG() << "Failed to send updateBatteryToWebDev event - Widget is nullptr";
        return;
    }
    view->updateBattery(current->device ? current->device->currentStatus().battery : -1);
}

// Returns the first tab whose id matches the meeting tab id; later matches are never returned.
WebviewWidget* WebMainWindow::meetingPageView() const {
    if (!ui)
        return nullptr;
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        auto* view = qobject_cast<WebviewWidget*>(ui->webTabWidget->widget(i));
        if (view && view->tab().tabId.compare(MeetingTabId, Qt::CaseInsensitive) == 0) {
            QLOG_DEBUG() << "cefview:" << i;
            return view;
        }
    }
    return nullptr;
}

void WebMainWindow::onMeetingVoice(int type, QString text) {
    WebviewWidget* view = meetingPageView();
    if (!view) {
        QLOG_ERROR() << "changeMeetingWebViewStatus can't find MeetingWebView!!!!!";
        return;
    }
    const int index = ui->webTabWidget->indexOf(view);
    QLOG_DEBUG() << "change tab to index:" << index;
    // The tab widget and the tab bar are both switched so they stay on the same index.
    ui->webTabWidget->setCurrentIndex(index);
    zTabBar()->setCurrentIndex(index);
    switch (type) {
    case 0: {
        QString address = pageUrl(RunEnv::currentDevice, view->tab().url);
        // For an address a#/x everything from the hash on is replaced, giving
        // a#/conferenceRecord?isVoiceing=true; an address without a hash is kept as it is.
        const int hash = address.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            address = address.left(hash) + QStringLiteral("#/conferenceRecord?isVoiceing=true");
        // Logged only: the meeting page copes with the call where it stands.
        QLOG_DEBUG() << "navigate to :" << address;
        QLOG_DEBUG() << "startMeeting onVoiceCallback";
        break;
    }
    case 1:
        QLOG_DEBUG() << "doingMeeting onVoiceCallback : text";
        break;
    case 2:
        QLOG_DEBUG() << "stopMeeting onVoiceCallback";
        break;
    case 3:
        QLOG_DEBUG() << "loadMeetingRecord onVoiceCallback";
        break;
    // An unknown type returns after the tab switch but passes no text to the page.
    default:
        return;
    }
    view->onVoiceCallback(text);
}

void WebMainWindow::updateMeetingSoundRecording() {
    if (!ui)
        return;
    // Unlike meetingPageView, this updates every meeting tab, not only the first.
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        auto* view = qobject_cast<WebviewWidget*>(ui->webTabWidget->widget(i));
        if (view && view->tab().tabId.compare(MeetingTabId, Qt::CaseInsensitive) == 0)
            view->updateSoundRecording();
    }
}

void WebMainWindow::sendDeviceEvent(QString event) {
    WebviewWidget* view = meetingPageView();
    if (!view)
        return;
    QLOG_DEBUG() << "onDeviceEvent:" << event;
    view->onDeviceEvent(event);
}

// Navigates the current tab back to its own address for the current device; a tab that is not a
// web view, or an empty address, leaves the page as it is.
void WebMainWindow::goHome() {
    auto* view = qobject_cast<WebviewWidget*>(ui ? ui->webTabWidget->currentWidget() : nullptr);
    if (!view)
        return;
    const QString address = pageUrl(RunEnv::currentDevice, view->tab().url);
    if (!address.isEmpty())
        view->navigateToUrl(address);
}
