// What a device tab's page gets when it has loaded, and the zoom of the pages.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceListener.h"
#include "form/dialog/WebviewWidget.h"
#include "form/webview/PageOrigin.h"
#include "logic/client/ServiceSettings.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/ZTabBar.h"
#include "util/AppHelper.h"

#include "ui_WebMainWindow.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMap>
#include <QUrl>

#include <algorithm>

namespace {

// The device information key must be exactly this many bytes in UTF-8; any other length, an empty
// key included, is treated as not configured and the encrypted device authorisation is skipped.
constexpr int DeviceInfoKeyBytes = 24;

// Hashes the bytes with MD5 and returns the 16-byte digest as 32 lowercase hexadecimal characters.
QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Only logs the missing setting, so load end carries on without the step that needs it.
void notConfigured(const char* what) {
    QLOG_DEBUG() << "page load end:" << what << "not configured";
}

// Clicks the first element with the sign-in class, if the page has one; run only on pages of the
// speech vendor domain.
const char* const SignInScript =
    "var elements = document.getElementsByClassName('layout_sign_in__aYcwQ');if (elements.length "
    "> 0) {    elements[0].click();}";

// Every 100 ms hides each element whose class name starts with one of the three prefixes; because
// the interval keeps running, elements the page adds later are hidden too.
const char* const HideLogosScript =
    "setInterval(function() {    var prefixes = ['pages_logo_img_wrap', "
    "'guide_header_content_left', 'siderbar_logoBox'];    var all = "
    "document.getElementsByTagName('*');    for (var i = 0; i < all.length; i++) {        var "
    "name = typeof all[i].className === 'string' ? all[i].className : '';        for (var j = 0; "
    "j < prefixes.length; j++) {            if (name.indexOf(prefixes[j]) === 0) {               "
    " all[i].style.visibility = 'hidden';            }        }    }}, 100);";

// Every 100 ms finds the first element whose class name starts with the header wrap prefix and
// hides its direct image child, if there is one.
const char* const HideHeaderImageScript =
    "setInterval(function() {    var all = document.getElementsByTagName('*');    for (var i = "
    "0; i < all.length; i++) {        var name = typeof all[i].className === 'string' ? "
    "all[i].className : '';        if (name.indexOf('experience-page_header_wrap') === 0) {      "
    "      var image = all[i].querySelector(':scope > img');            if (image) {            "
    "    image.style.visibility = 'hidden';            }            break;        }    }}, 100);";

} // namespace

// The hashed text is the serial, one character from the low 8 bits of the model, one from the low
// 8 bits of the time, then the secret. For model 300 the model character has code 300 & 0xFF = 44,
// and because only the time's low byte enters, times 256 ms apart give the same digest. Characters
// outside Latin-1 become question marks before hashing.
QString WebMainWindow::outsideAiSignature(const QString& serial, int model, qint64 timeMs,
                                          const QString& secret) {
    QString text = serial;
    text += QChar(ushort(model & 0xFF));
    text += QChar(ushort(timeMs & 0xFF));
    text += secret;
    return md5Hex(text.toLatin1());
}

// Hashes the cipher text with the key appended, so the page gets the cipher together with a digest
// tied to the same key.
QString WebMainWindow::deviceInfoSignature(const QString& cipherText, const QString& key) {
    return md5Hex((cipherText + key).toLatin1());
}

// Runs each time a device tab's page finishes loading. It marks the view loaded, gives the page
// its token and language, and restores its zoom. Then, depending on the address and the view's
// script types, it injects scripts, stores a signature, passes encrypted device information,
// configures the AI page and asks the device for its status.
void WebMainWindow::onLoadEnd(WebviewWidget* webView, DeviceContext* context) {
    // A view that is no longer active is left untouched and is not marked as loaded.
    if (!webView || !webView->m_active)
        return;
    webView->m_loaded = true;
    // The context was bound when the tab was made; a device gone since gives nothing.
    const ContextPin held = RunEnv::pin(context);
    DeviceContext* device = held ? context : nullptr;

    const QString address = webView->url();
    // Only local pages get the configured app language; the token is set again for every page just
    // below.
    if (PageOrigin::isLocalPage(QUrl(address))) {
        webView->setToken(device);
        webView->setLang(Configurations::get()->appConfig.language);
    }
    webView->setToken(device);

    // Zoom is restored by the view's current tab index, so the level stored for that position
    // applies.
    restoreZoom(indexOfView(webView));

    const QString vendorDomain = ServiceSettings::speechVendorDomain();
    // An empty domain is logged and never compared, so the scripts run only on a configured vendor
    // domain.
    if (vendorDomain.isEmpty()) {
        notConfigured("speech vendor domain");
    } else if (address.contains(vendorDomain)) {
        QLOG_DEBUG() << "simulate click";
        webView->executeJavascriptWithResult(0, QString::fromLatin1(SignInScript), QString(), 200);
        QLOG_DEBUG() << "removeXfLogo";
        removeXfLogo(webView);
    }

    // Every later step needs the device's serial and model; without a live device object the page
    // keeps only the token, language, zoom and vendor scripts.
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

    // Only views whose script types contain CryptAES, in any letter case, get the encrypted device
    // information.
    if (webView->jsTypes.contains(QLatin1String("CryptAES"), Qt::CaseInsensitive)) {
        const QString key = ServiceSettings::deviceInfoKey();
        if (key.toUtf8().size() != DeviceInfoKeyBytes) {
            notConfigured("device information key");
        } else {
            // For serial AB12, model 7 and time 1000 the text is
            // device_sn=AB12&model=7&timestamp=1000.
            const QString param = QStringLiteral("device_sn=%1&model=%2&timestamp=%3")
                                      .arg(serial)
                                      .arg(model)
                                      .arg(QDateTime::currentMSecsSinceEpoch());
            QLOG_DEBUG() << "param" << param;
            const QString cipher = AppHelper::encryptWithKey(param, key);
            // An empty cipher means encryption gave nothing, and deviceAuth is then not called.
            if (cipher.isEmpty())
                QLOG_WARN() << "page load end: the device information could not be encrypted";
            else
                webView->deviceAuth(cipher, deviceInfoSignature(cipher, key));
        }
    }

    // The tab's encryptParam, not the script types, decides whether the AI page is configured; the
    // model is passed as text.
    if (webView->tab().encryptParam.contains(QLatin1String("marrit"), Qt::CaseInsensitive)) {
        const QString domain = ServiceSettings::makerWebDomain();
        if (domain.isEmpty())
            notConfigured("maker web domain");
        else
            webView->aiConfigure(1, serial, QString::number(model), domain);
    }

    // Status is requested when the view declares MultiCode, and again for model code 2185 on a tab
    // with no id or the id device; both can happen on one load.
    if (IDeviceListener* listener = device->listener) {
        if (webView->jsTypes.contains(QLatin1String("MultiCode"), Qt::CaseInsensitive))
            listener->requestStatus();
        const QString tabId = webView->tab().tabId;
        if (model == 2185 &&
            (tabId.isEmpty() || tabId.compare(QLatin1String("device"), Qt::CaseInsensitive) == 0))
            listener->requestStatus();
    }
}

// Starts both hiding scripts in the page; each call starts new 100 ms intervals that run for as
// long as the page stays loaded.
void WebMainWindow::removeXfLogo(CefViewWidget* view) {
    if (!view)
        return;
    QLOG_DEBUG() << "removeXfLogo";
    view->executeJavascriptWithResult(0, QString::fromLatin1(HideLogosScript), QString(), 200);
    view->executeJavascriptWithResult(0, QString::fromLatin1(HideHeaderImageScript), QString(),
                                      200);
}

// Applies the saved zoom level for the tab at index if the store has one for that index and the
// current tab count; otherwise the view keeps its level.
void WebMainWindow::restoreZoom(int index) {
    CefViewWidget* view = webViewAt(index);
    if (!view)
        return;
    if (const auto level = m_zoom.storedLevel(index, ui->webTabWidget->count()))
        view->setZoom(*level, false);
}

// Turns the screen's pixel ratio into one zoom level and applies it to every tab that has a view.
void WebMainWindow::zoom(double pixelRatio) {
    const int count = zTabBar()->count();
    const double level = m_zoom.levelForPixelRatio(pixelRatio);
    for (int i = 0; i < count; ++i) {
        CefViewWidget* view = webViewAt(i);
        if (!view)
            continue;
        view->setZoom(level, true);
        qDebug() << "setzoom3: " << level << " index: " << i << "cnt: " << count;
        QLOG_DEBUG() << "setzoom3: " << level << " index: " << i << "cnt: " << count;
    }
}

// Stores one level per tab that has a view, in tab order; nothing is saved without a current
// device or before the UI exists.
void WebMainWindow::saveZoomLevel() {
    if (!RunEnv::currentDevice || !ui)
        return;
    QVector<double> levels;
    for (int i = 0; i < ui->webTabWidget->count(); ++i) {
        if (const CefViewWidget* view = webViewAt(i))
            levels << view->m_zoomLevel;
    }
    m_zoom.save(levels);
}
