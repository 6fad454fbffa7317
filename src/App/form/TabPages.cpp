/*
 * Carries out the web-tab work for a `WebMainWindow` it references but does not own. It pushes
 * device state, meeting voice events, page-load setup, zoom and AI-tab switching into the window's
 * tab widget, its `ZTabBar` strip and the web views at each index. Most methods look a view up by
 * index or by tab id and do nothing when the tab widget or view is missing. Selecting a tab sets
 * the index on both the widget and the strip. Device data comes from `RunEnv`: the current device,
 * the context map read under its lock, and pins that guard a context while it is used. Zoom levels
 * are kept in `m_zoom`.
 */
#include "form/TabPages.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "TUI.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/IDeviceListener.h"
#include "device/KeyAction.h"
#include "device/ProductInfo.h"
#include "form/WebMainWindow.h"
#include "form/dialog/WebWindow.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/PageOrigin.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeiveStatus.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/Toast.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/AppHelper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMutexLocker>
#include <QUrl>

namespace {

// Compared case-insensitively with each view's tab id to find the meeting page.
const QString MeetingTabId = QStringLiteral("conferenceAssistant");

// The device-information key must encode to exactly this many UTF-8 bytes, or the encrypted device
// data is not sent.
constexpr int DeviceInfoKeyBytes = 24;

// `toHex` gives lowercase hex, so the result is 32 lowercase characters.
QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void notConfigured(const char* what) {
    QLOG_DEBUG() << "page load end:" << what << "not configured";
}

// Clicks the first element with that class, once, if the page has one.
const char* const SignInScript =
    "var elements = document.getElementsByClassName('layout_sign_in__aYcwQ');if (elements.length "
    "> 0) {    elements[0].click();}";

// Runs every 100 ms for the life of the page and hides every element whose class name starts with
// one of the three prefixes. Class names that are not strings are treated as empty.
const char* const HideLogosScript =
    "setInterval(function() {    var prefixes = ['pages_logo_img_wrap', "
    "'guide_header_content_left', 'siderbar_logoBox'];    var all = "
    "document.getElementsByTagName('*');    for (var i = 0; i < all.length; i++) {        var "
    "name = typeof all[i].className === 'string' ? all[i].className : '';        for (var j = 0; "
    "j < prefixes.length; j++) {            if (name.indexOf(prefixes[j]) === 0) {               "
    " all[i].style.visibility = 'hidden';            }        }    }}, 100);";

// Every 100 ms, finds the first element whose class starts with the prefix, hides its direct img
// child if it has one, and stops looking.
const char* const HideHeaderImageScript =
    "setInterval(function() {    var all = document.getElementsByTagName('*');    for (var i = "
    "0; i < all.length; i++) {        var name = typeof all[i].className === 'string' ? "
    "all[i].className : '';        if (name.indexOf('experience-page_header_wrap') === 0) {      "
    "      var image = all[i].querySelector(':scope > img');            if (image) {            "
    "    image.style.visibility = 'hidden';            }            break;        }    }}, 100);";

} // namespace

// Only a reference is kept, so the window must outlive this object.
TabPages::TabPages(WebMainWindow& window) : m_window(window) {}

QTabWidget* TabPages::tabWidget() const {
    return m_window.webTabWidget();
}

ZTabBar* TabPages::bar() const {
    QTabWidget* widget = tabWidget();
    // Assumes the window's tab widget is a `ZTabWidget`. With no tab widget, the strip is null.
    return widget ? static_cast<ZTabWidget*>(widget)->zTabBar() : nullptr;
}

WebviewWidget* TabPages::tabViewAt(int index) const {
    // Null when the view at that index is not a `WebviewWidget`.
    return qobject_cast<WebviewWidget*>(m_window.webViewAt(index));
}

// --- device state in pages ---

CefViewWidget* TabPages::devicePageView() const {
    if (!tabWidget())
        return nullptr;
    // The strip's `indexOfTabType` is called with the current index and type 1. A negative answer
    // means there is no device page, and each setter below then does nothing.
    const int index = bar()->indexOfTabType(tabWidget()->currentIndex(), 1);
    return index < 0 ? nullptr : m_window.webViewAt(index);
}

void TabPages::setBattery(int battery) {
    if (CefViewWidget* view = devicePageView())
        view->setBattery(battery);
}

void TabPages::setCurrentDpi(int dpiIx, int dpiVal) {
    // The toast is shown for 1000 even without a device page. The page receives the index of the
    // setting, not its value.
    Toast::instance()->show(0, TUI::tr("DPI: %1").arg(dpiVal), 1000);
    if (CefViewWidget* view = devicePageView())
        view->setCurrentDpi(dpiIx);
}

void TabPages::setRptRate(int rptRateIx, int rptRateVal) {
    Toast::instance()->show(0, TUI::tr("RPT: %1").arg(rptRateVal), 1000);
    if (CefViewWidget* view = devicePageView())
        view->setRptRate(rptRateIx);
}

void TabPages::setLightingEffect(int status, int effectIx) {
    if (CefViewWidget* view = devicePageView())
        view->setLightingEffect(status, effectIx);
}

void TabPages::showFirmwareUpgrade(int flag) {
    if (CefViewWidget* view = devicePageView())
        view->showFirmwareUpgrade(flag);
}

void TabPages::updateSoundRecording() {
    if (CefViewWidget* view = devicePageView())
        view->updateSoundRecording();
}

void TabPages::setSerialNum(const QString& serial) {
    if (CefViewWidget* view = devicePageView())
        view->setSerialNum(serial);
}

void TabPages::updateCursor(int value) {
    if (CefViewWidget* view = devicePageView())
        view->updateCursor(value);
}

void TabPages::hideDeviceMenus() {
    if (CefViewWidget* view = devicePageView())
        view->hiddenMenu();
}

void TabPages::deviceStatusChange(NotifyType type, const QVariant& newStatus) {
    // Only notification type 1 is handled. For that type the strip is repainted before the payload
    // is checked.
    if (int(type) != 1)
        return;
    bar()->update();
    if (newStatus.userType() != qMetaTypeId<DeiveStatus>()) {
        QLOG_DEBUG() << "deviceStatusChange: the new status is no device status";
        return;
    }
    const int battery = newStatus.value<DeiveStatus>().battery;
    QLOG_TRACE() << "deviceStatusChange. battery:" << battery;
    // No level reported yet: the device is neither low nor recovered.
    if (battery < 0)
        return;
    // A level of 19 emits the warning and 20 emits the recovery. One of them is emitted on every
    // status, not only when the threshold is crossed.
    if (battery < 20)
        emit m_window.lowBatteryWarning();
    else
        emit m_window.lowBatteryRecovery();
}

void TabPages::refreshBatteryLevels() {
    try {
        QList<DeviceContext*> contexts;
        {
            // The contexts are copied under the lock and the lock is released before any listener
            // runs, so `refresh` never runs while the device lock is held.
            QMutexLocker lock(&RunEnv::deviceLock());
            contexts = RunEnv::deviceContexts.values();
        }
        for (DeviceContext* context : contexts) {
            const ContextPin held = RunEnv::pin(context);
            // Contexts that disappeared since the copy, or that have no listener, are skipped.
            if (!held || !held->listener)
                continue;
            QLOG_DEBUG() << "refresh the quantity of electricity.";
            held->listener->refresh();
        }
    } catch (...) {
        // Any exception stops the loop, so the remaining devices are not refreshed.
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void TabPages::updateBatteryToWebDev() {
    const ContextPin current = RunEnv::pinCurrentDevice();
    if (!current) {
        QLOG_DEBUG() << "Failed to send updateBatteryToWebDev event - device is nullptr";
        return;
    }
    auto* view = qobject_cast<CefViewWidget*>(RunEnv::deviceView.data());
    if (!view) {
        QLOG_DEBUG() << "Failed to send updateBatteryToWebDev event - Widget is nullptr";
        return;
    }
    // A pinned context without a device sends -1 to the view.
    view->updateBattery(current->device ? current->device->currentStatus().battery : -1);
}

WebviewWidget* TabPages::meetingPageView() const {
    if (!tabWidget())
        return nullptr;
    // Returns the first meeting tab only.
    for (int i = 0; i < tabWidget()->count(); ++i) {
        auto* view = qobject_cast<WebviewWidget*>(tabWidget()->widget(i));
        if (view && view->tab().tabId.compare(MeetingTabId, Qt::CaseInsensitive) == 0) {
            QLOG_DEBUG() << "cefview:" << i;
            return view;
        }
    }
    return nullptr;
}

void TabPages::onMeetingVoice(int type, const QString& text) {
    WebviewWidget* view = meetingPageView();
    if (!view) {
        QLOG_ERROR() << "changeMeetingWebViewStatus can't find MeetingWebView!!!!!";
        return;
    }
    // The meeting tab is brought forward for every call, even for an unknown type, which returns
    // before any text is forwarded.
    const int index = tabWidget()->indexOf(view);
    QLOG_DEBUG() << "change tab to index:" << index;
    tabWidget()->setCurrentIndex(index);
    bar()->setCurrentIndex(index);
    switch (type) {
    case 0: {
        QString address = WebMainWindow::pageUrl(RunEnv::currentDevice, view->tab().url);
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
    default:
        return;
    }
    view->onVoiceCallback(text);
}

void TabPages::updateMeetingSoundRecording() {
    if (!tabWidget())
        return;
    // Unlike `meetingPageView`, every meeting tab is updated, not only the first.
    for (int i = 0; i < tabWidget()->count(); ++i) {
        auto* view = qobject_cast<WebviewWidget*>(tabWidget()->widget(i));
        if (view && view->tab().tabId.compare(MeetingTabId, Qt::CaseInsensitive) == 0)
            view->updateSoundRecording();
    }
}

void TabPages::sendDeviceEvent(const QString& event) {
    WebviewWidget* view = meetingPageView();
    // Without a meeting page, the event is dropped silently.
    if (!view)
        return;
    QLOG_DEBUG() << "onDeviceEvent:" << event;
    view->onDeviceEvent(event);
}

void TabPages::goHome() {
    auto* view = qobject_cast<WebviewWidget*>(tabWidget() ? tabWidget()->currentWidget() : nullptr);
    if (!view)
        return;
    // The current tab's own address, resolved for the current device. An empty result leaves the
    // page where it is.
    const QString address = WebMainWindow::pageUrl(RunEnv::currentDevice, view->tab().url);
    if (!address.isEmpty())
        view->navigateToUrl(address);
}

// --- load end and zoom ---

QString TabPages::outsideAiSignature(const QString& serial, int model, qint64 timeMs,
                                     const QString& secret) {
    // Each number contributes one character made from its low byte. Model 300 gives 300 & 0xFF =
    // 44, the ',' character. The time changes the digest from one millisecond to the next.
    // Encoding the text as Latin-1 turns characters beyond U+00FF in the serial or secret into
    // '?'.
    QString text = serial;
    text += QChar(ushort(model & 0xFF));
    text += QChar(ushort(timeMs & 0xFF));
    text += secret;
    return md5Hex(text.toLatin1());
}

QString TabPages::deviceInfoSignature(const QString& cipherText, const QString& key) {
    return md5Hex((cipherText + key).toLatin1());
}

void TabPages::onLoadEnd(WebviewWidget* webView, DeviceContext* context) {
    // Inactive views and null views are ignored entirely, and only active views are marked as
    // loaded.
    if (!webView || !webView->m_active)
        return;
    webView->m_loaded = true;
    // The context was bound when the tab was made; a device gone since gives nothing.
    const ContextPin held = RunEnv::pin(context);
    // When the pin fails, the device is null: the token is set without one and every device step
    // below is skipped.
    DeviceContext* device = held ? context : nullptr;

    const QString address = webView->url();
    if (PageOrigin::isLocalPage(QUrl(address))) {
        webView->setToken(device);
        webView->setLang(Configurations::get()->appConfig.language);
    }
    webView->setToken(device);

    // The zoom is restored by the view's tab index in the window.
    restoreZoom(m_window.indexOfView(webView));

    const QString vendorDomain = ServiceSettings::speechVendorDomain();
    // An empty setting only logs. A page on the vendor domain gets the sign-in click, then the
    // scripts that hide the logos.
    if (vendorDomain.isEmpty()) {
        notConfigured("speech vendor domain");
    } else if (address.contains(vendorDomain)) {
        QLOG_DEBUG() << "simulate click";
        webView->executeJavascriptWithResult(0, QString::fromLatin1(SignInScript), QString(), 200);
        QLOG_DEBUG() << "removeXfLogo";
        removeXfLogo(webView);
    }

    // Everything below needs a bound device, because it uses its serial and model.
    if (!device || !device->device)
        return;
    const QString serial = device->device->serial();
    const int model = device->device->modelCode();

    const QString aiHost = ServiceSettings::outsideAiHost();
    if (aiHost.isEmpty()) {
        notConfigured("outside AI host");
    } else if (address.contains(aiHost)) {
        const QString secret = ServiceSettings::outsideAiSecret();
        if (secret.isEmpty()) {
            notConfigured("outside AI secret");
        } else {
            const QString digest =
                outsideAiSignature(serial, model, QDateTime::currentMSecsSinceEpoch(), secret);
            QLOG_DEBUG() << "gessamy : (set)";
            webView->setStorage(QStringLiteral("gessamy"), digest);
        }
    }

    // Example: serial "SN1", model 7 and time 1000 give "device_sn=SN1&model=7&timestamp=1000".
    // That text is encrypted with the key and sent with the MD5 of the cipher text and key. An
    // empty cipher text sends nothing.
    if (webView->jsTypes.contains(QLatin1String("CryptAES"), Qt::CaseInsensitive)) {
        const QString key = ServiceSettings::deviceInfoKey();
        if (key.toUtf8().size() != DeviceInfoKeyBytes) {
            notConfigured("device information key");
        } else {
            const QString param = QStringLiteral("device_sn=%1&model=%2&timestamp=%3")
                                      .arg(serial)
                                      .arg(model)
                                      .arg(QDateTime::currentMSecsSinceEpoch());
            QLOG_DEBUG() << "param" << param;
            const QString cipher = AppHelper::encryptWithKey(param, key);
            if (cipher.isEmpty())
                QLOG_WARN() << "page load end: the device information could not be encrypted";
            else
                webView->deviceAuth(cipher, deviceInfoSignature(cipher, key));
        }
    }

    // Pages whose `encryptParam` contains "marrit" get the serial and the model as text together
    // with the maker domain. An empty domain only logs.
    if (webView->tab().encryptParam.contains(QLatin1String("marrit"), Qt::CaseInsensitive)) {
        const QString domain = ServiceSettings::makerWebDomain();
        if (domain.isEmpty())
            notConfigured("maker web domain");
        else
            webView->aiConfigure(1, serial, QString::number(model), domain);
    }

    if (IDeviceListener* listener = device->listener) {
        // Status can be requested twice on one load when a MultiCode page is also the model-2185
        // device tab.
        if (webView->jsTypes.contains(QLatin1String("MultiCode"), Qt::CaseInsensitive))
            listener->requestStatus();
        const QString tabId = webView->tab().tabId;
        if (model == 2185 &&
            (tabId.isEmpty() || tabId.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0))
            listener->requestStatus();
    }
}

void TabPages::removeXfLogo(CefViewWidget* view) {
    if (!view)
        return;
    QLOG_DEBUG() << "removeXfLogo";
    // Both scripts start their own 100 ms timers in the page.
    view->executeJavascriptWithResult(0, QString::fromLatin1(HideLogosScript), QString(), 200);
    view->executeJavascriptWithResult(0, QString::fromLatin1(HideHeaderImageScript), QString(),
                                      200);
}

void TabPages::restoreZoom(int index) {
    CefViewWidget* view = m_window.webViewAt(index);
    if (!view)
        return;
    // With no stored level for this index and tab count, the view keeps its current zoom.
    if (const auto level = m_zoom.storedLevel(index, tabWidget()->count()))
        view->setZoom(*level, false);
}

void TabPages::zoom(double pixelRatio) {
    // One level, derived from the pixel ratio, is applied to every view. The loop runs over the
    // strip's count, not the tab widget's count.
    const int count = bar()->count();
    const double level = m_zoom.levelForPixelRatio(pixelRatio);
    for (int i = 0; i < count; ++i) {
        CefViewWidget* view = m_window.webViewAt(i);
        if (!view)
            continue;
        view->setZoom(level, true);
        qDebug() << "setzoom3: " << level << " index: " << i << "cnt: " << count;
        QLOG_DEBUG() << "setzoom3: " << level << " index: " << i << "cnt: " << count;
    }
}

void TabPages::saveZoomLevel() {
    if (!RunEnv::currentDevice || !tabWidget())
        return;
    // Views that are not web views are skipped, so the saved list holds one level per web view in
    // tab order.
    QVector<double> levels;
    for (int i = 0; i < tabWidget()->count(); ++i) {
        if (const CefViewWidget* view = m_window.webViewAt(i))
            levels << view->m_zoomLevel;
    }
    m_zoom.save(levels);
}

// --- AI views ---

void TabPages::showForPage() {
    // A hidden window is shown, a minimised one is restored, and in either case it is then
    // activated.
    if (m_window.isHidden())
        m_window.show();
    else if (m_window.windowState() == Qt::WindowMinimized)
        m_window.setWindowState(Qt::WindowNoState);
    m_window.activateWindow();
}

void TabPages::selectTab(int index) {
    if (!tabWidget())
        return;
    // The strip is set separately because it does not follow the tab widget on its own.
    tabWidget()->setCurrentIndex(index);
    bar()->setCurrentIndex(index);
}

QVector<int> TabPages::deviceTabIndexes(DeviceContext* context) const {
    // The device's own tabs by their views' records: the no-device, debug, hidden and saved
    // tabs make strip indexes differ from positions in the product's list.
    QVector<int> indexes;
    if (!context || !tabWidget())
        return indexes;
    const QVector<DeviceContext*>& contexts = bar()->tabContexts();
    for (int i = 0; i < tabWidget()->count(); ++i) {
        // The strip's context list runs parallel to the tab indexes. Indexes beyond its length,
        // and tabs without a `WebviewWidget`, are left out.
        if (i < contexts.size() && contexts.at(i) == context && tabViewAt(i))
            indexes << i;
    }
    return indexes;
}

void TabPages::focusAiPage(WebviewWidget* view) {
    view->webjs_setFocus();
    DeviceContext* device = RunEnv::currentDevice;
    // The view's `jsTypes` are recorded as the mark of the device's selected action.
    if (device && device->selectedAction)
        device->selectedAction->mark = view->jsTypes;
}

void TabPages::changeToAiView(const QString& url) {
    DeviceContext* device = RunEnv::currentDevice;
    if (device && device->productInfo) {
        const std::vector<DeviceTab> tabs = device->productInfo->tabs;
        for (const DeviceTab& tab : tabs) {
            QLOG_DEBUG() << "action:" << tab.action;
            // A product tab with action "1" sends its address to the system browser instead. The
            // method returns even when opening fails, so no AI tab is selected.
            if (tab.action == QLatin1String("1")) {
                // Only a web address goes to the browser; the text comes from device.json.
                const DeviceServices& services = DeviceServices::instance();
                if (!services.openInBrowser || !services.openInBrowser(QUrl(tab.url)))
                    QLOG_WARN() << "changeToAiView: the browser was not opened for" << tab.url;
                return;
            }
        }
    }
    // The window is shown before the search, so it stays shown even when the device has no "ai"
    // tab. An empty url keeps the tab's current page.
    showForPage();
    for (int index : deviceTabIndexes(device)) {
        WebviewWidget* view = tabViewAt(index);
        if (view->tab().tabId.compare(QLatin1String("ai"), Qt::CaseInsensitive) != 0)
            continue;
        selectTab(index);
        focusAiPage(view);
        if (!url.isEmpty())
            view->navigateToUrl(url);
        return;
    }
}

void TabPages::changeToTheAiView(int index, const QString& url) {
    // No bounds check is made here. An index with no web view still selects the tab and shows the
    // window.
    selectTab(index);
    if (CefViewWidget* view = m_window.webViewAt(index))
        view->navigateToUrl(url);
    QLOG_DEBUG() << "changeto: " << index << " url: " << url;
    showForPage();
}

void TabPages::switchAIPage(const QString& url) {
    QLOG_DEBUG() << "switchAIPage:" << url;
    DeviceContext* device = RunEnv::currentDevice;
    // Every matching tab is selected in turn, so the last match ends up current. The url must
    // match exactly.
    for (int index : deviceTabIndexes(device)) {
        WebviewWidget* view = tabViewAt(index);
        if (view->tab().url != url)
            continue;
        selectTab(index);
        view->webjs_setFocus();
    }
}

int TabPages::changeViewUrl(int index, const QString& url, const QString& tabTitle) {
    // Returns -1 for a bad index, 1 when there is no url (the tab is only selected and focused),
    // and 0 after navigating. The raw url is stored as the strip's tab data, which `refreshPage`
    // uses to rebuild the page.
    if (!tabWidget() || index < 0 || index >= tabWidget()->count())
        return -1;
    selectTab(index);
    if (WebviewWidget* view = tabViewAt(index))
        focusAiPage(view);
    if (url.isEmpty())
        return 1;
    ZTabBar* strip = bar();
    // The strip may hold fewer tabs than the widget, so its writes are bounded by its own count.
    if (index < strip->count())
        strip->setTabData(index, url);
    if (!tabTitle.isEmpty()) {
        if (index < strip->count())
            strip->setTabText(index, tabTitle);
        tabWidget()->setTabText(index, tabTitle);
    }
    const QString address = WebMainWindow::pageUrl(RunEnv::currentDevice, url);
    QLOG_DEBUG() << "changeViewUrl index " << index << " tabTitle " << tabTitle
                 << " , url: " << address;
    if (CefViewWidget* view = m_window.webViewAt(index))
        view->navigateToUrl(address);
    return 0;
}

void TabPages::refreshPage() {
    if (!tabWidget())
        return;
    const int index = tabWidget()->currentIndex();
    CefViewWidget* view = m_window.webViewAt(index);
    if (!view)
        return;
    const QString address = view->url();
    QLOG_DEBUG() << "On Refesh Button : " << address;
    // The error page reports its address in the page folder's scheme once it has loaded, and
    // its route carries the UI language after a "?": reloading it would lose the error it shows.
    const QString route = QUrl(address).fragment().section(QLatin1Char('?'), 0, 0);
    if (!CefViewWidget::isErrorPage(address) ||
        route.compare(QLatin1String("/error"), Qt::CaseInsensitive) != 0) {
        view->browserReload();
        return;
    }
    ZTabBar* strip = bar();
    // The page is rebuilt from the address stored in the strip's tab data for the current device.
    // With no stored data, the path is empty.
    const QString path = index < strip->count() ? strip->tabData(index).toString() : QString();
    const QString url = WebMainWindow::pageUrl(RunEnv::currentDevice, path);
    QLOG_DEBUG() << "On Refresh Url : " << url;
    view->navigateToUrl(url);
}

WebWindow* TabPages::createPageWindow(const QString&, const QString& mark, DeviceContext* context,
                                      const QSize& size) {
    // Hidden and without a page: its owner navigates it when it shows it.
    auto* window = new WebWindow(QString(), mark, context);
    window->resize(size);
    return window;
}
