/*
 * Implements the page view: new-window requests are sorted by NewWindowPolicy into a file
 * download, a switch of the main window's AI page, or the system browser. The view's own Download
 * reports through the view's download signals, which drive a progress dialog made here. Failed
 * loads are reloaded up to three times, then the view goes to the error page. That page gets the
 * error script only once its own load has ended, so onLoadError and sendLoadError share
 * m_loadErrorCount, m_pendingLoadError and m_errorPageFailed. Zoom is clamped, applied and saved
 * through the main window, and each page function is a script from PageScripts run through runJs.
 */
#include "form/webview/CefViewWidget.h"

#include "RunEnv.h"
#include "config/BrowserConfig.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "form/webview/Download.h"
#include "form/webview/DownloadManager.h"
#include "form/webview/NewWindowPolicy.h"
#include "form/webview/WindowMover.h"
#include "util/PageScripts.h"

#include "QsLog.h"

#include <QFileDialog>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <exception>
#include <utility>

namespace {
// The zoom range and the step zoomin and zoomout move by; levels outside the range are clamped by
// clampZoom.
constexpr double kZoomMax = 5.0;
constexpr double kZoomMin = -5.0;
constexpr double kZoomStep = 0.1;
// Number of automatic reloads before the error page is shown.
constexpr int kReloadLimit = 3;
const char kErrorPagePath[] = "/common/index.html";

/// The error page in the UI language: the page a view was sent to may have been anything, and
/// the error page cannot count on asking the program (the bridge need not be up in it).
QString errorPageUrl() {
    // Built as the page origin plus the error page path and the "#/error" fragment, so the
    // language below is appended inside the fragment, e.g. "#/error?lang=en".
    QString url = QLatin1String(BrowserConfig::PageOrigin) + QLatin1String(kErrorPagePath) +
                  QLatin1String("#/error");
    const QString language = Configurations::get()->appConfig.language;
    // Only a short plain token is appended; a language with spaces, dots or more than 16
    // characters leaves the address without a language.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,16}$"));
    if (plain.match(language).hasMatch())
        url += QStringLiteral("?lang=") + language;
    return url;
}

QString fileDialog(QWidget* parent, const QString& initialPath) {
    return QFileDialog::getSaveFileName(parent, CefViewWidget::tr("Save File"), initialPath);
}

// A function-local static, so a dialog put in by setSaveFileDialog stays for every view until it
// is replaced.
CefViewWidget::SaveFileDialog& saveFileDialog() {
    static CefViewWidget::SaveFileDialog dialog = fileDialog;
    return dialog;
}

// The table is indexed by the enum's value, e.g. 5 gives "NewPopup"; any value outside the ten
// entries logs as "Unknown".
const char* dispositionName(CefWindowOpenDisposition disposition) {
    static const char* const names[] = {
        "Unknown",  "CurrentTab", "SingletonTab", "NewForegroundTab", "NewBackgroundTab",
        "NewPopup", "NewWindow",  "SaveToDisk",   "OffTheRecord",     "IgnoreAction"};
    const int index = static_cast<int>(disposition);
    return index >= 0 && index < int(sizeof names / sizeof *names) ? names[index] : "Unknown";
}

// Empty when there is no current device or it has no product info; the policy then sees no device
// tab address.
QStringList currentTabUrls() {
    QStringList urls;
    const DeviceContext* context = RunEnv::currentDevice;
    if (!context || !context->productInfo)
        return urls;
    for (const DeviceTab& tab : context->productInfo->tabs)
        urls << tab.url;
    return urls;
}

double clampZoom(double level) {
    return level > kZoomMax ? kZoomMax : level < kZoomMin ? kZoomMin : level;
}
} // namespace

// The download gets no QObject parent; the shared pointer owns it, and it emits its signals on
// this view.
CefViewWidget::CefViewWidget(const QString& url, const QCefSetting* setting, QWidget* parent)
    : QCefView(url, setting, parent), m_parentWindow(parent),
      m_download(QSharedPointer<Download>::create(nullptr, this)) {
    connect(this, &QCefView::draggableRegionChanged, this,
            &CefViewWidget::onDraggableRegionChanged);
    connect(this, &QCefView::nativeBrowserCreated, this,
            &CefViewWidget::onNativeBrowserWindowCreated);
    connect(this, &QCefView::loadError, this, &CefViewWidget::onLoadError);
    // Every load end reaches sendLoadError, which acts only while an error script is pending.
    connect(this, &QCefView::loadEnd, this, &CefViewWidget::sendLoadError);
    connect(this, &CefViewWidget::downloadStart, this, &CefViewWidget::onDownloadStart);
    connect(this, &CefViewWidget::downloadUpdate, this, &CefViewWidget::onDownloadUpdate);
    connect(this, &CefViewWidget::downloadStop, this, &CefViewWidget::onDownloadStop);
    connect(this, &CefViewWidget::downloadError, this, &CefViewWidget::onDownloadError);
    // Every 500 ms the progress dialog is raised again, so it stays in front while a download
    // runs.
    m_progressTimer.setInterval(500);
    // Raised only: activating it would take the focus from where voice typing writes.
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_progressDialog)
            m_progressDialog->raise();
    });
    installEventFilter(&m_keyFilter);
    // Key presses arrive at the browser's render widget, not at this view.
    addInputFilter(&m_keyFilter);
}

CefViewWidget::~CefViewWidget() {
    // The dialog is made without a parent, so the view deletes it; the QPointer yields null when
    // it is already gone.
    delete m_progressDialog.data();
}

void CefViewWidget::setSaveFileDialog(SaveFileDialog dialog) {
    // A null function puts the real file dialog back.
    saveFileDialog() = dialog ? std::move(dialog) : SaveFileDialog(fileDialog);
}

QCefView* CefViewWidget::onNewBrowser(int64_t, const QString& url, const QString&,
                                      CefWindowOpenDisposition targetDisposition, QRect& rect,
                                      QCefSetting&) {
    QLOG_DEBUG() << "onNewBrowser:" << url
                 << ", target disposition:" << dispositionName(targetDisposition)
                 << ", rect:" << rect;
    const NewWindowPolicy::Decision decision = NewWindowPolicy::decide(
        url, Configurations::get()->appConfig.downloadIgnore, currentTabUrls());
    if (!decision.ignoredBy.isEmpty())
        QLOG_DEBUG() << "ignore download";
    if (!decision.suffix.isEmpty() || decision.action == NewWindowPolicy::Action::Download)
        QLOG_DEBUG() << "fileExtension:" << decision.suffix;
    switch (decision.action) {
    case NewWindowPolicy::Action::Download: {
        // One download per view: a further document link while one runs is dropped without a
        // dialog.
        if (m_download->isDownloading())
            break;
        // The link's address is offered as the initial path; an empty result means the user
        // cancelled.
        const QString path = saveFileDialog()(this, url);
        if (path.isEmpty())
            break;
        m_download->setFileLocation(path, decision.suffix);
        // startDownload emits downloadStart, which builds the progress dialog in onDownloadStart.
        m_download->startDownload(url);
        break;
    }
    case NewWindowPolicy::Action::SwitchAIPage:
        // A view inside a web window has no main window to switch: nothing happens.
        if (m_parentWindow && m_parentWindow->inherits("WebMainWindow"))
            QMetaObject::invokeMethod(m_parentWindow, "switchAIPage", Qt::QueuedConnection,
                                      Q_ARG(QString, url));
        break;
    case NewWindowPolicy::Action::OpenInBrowser: {
        const auto& open = DeviceServices::instance().openInBrowser;
        if (open)
            open(QUrl(url));
        break;
    }
    case NewWindowPolicy::Action::Nothing:
        QLOG_WARN() << "onNewBrowser: not a web address; not opened";
        break;
    }
    // Returning null means no view is made for the request in any case.
    return nullptr;
}

bool CefViewWidget::onNewPopup(int64_t, const QString& targetUrl, QString&,
                               CefWindowOpenDisposition targetDisposition, QRect&,
                               QCefSetting& settings, bool&) {
    QLOG_DEBUG() << "onNewPopup:" << targetUrl << dispositionName(targetDisposition);
    settings.setBackgroundColor(Qt::red);
    return false;
}

void CefViewWidget::onNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item,
                                      const QString&) {
    DownloadManager::getInstance().AddNewDownloadItem(item);
}

void CefViewWidget::onUpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item) {
    DownloadManager::getInstance().UpdateDownloadItem(item);
}

void CefViewWidget::onDownloadStart(const QString&, qint64) {
    QLOG_DEBUG() << "CefViewWidget::onDownloadStart";
    delete m_progressDialog.data();
    // Made without a parent; deleted at the next start or in the destructor.
    auto* dialog = new QProgressDialog();
    m_progressDialog = dialog;
    dialog->setMinimumDuration(0);
    dialog->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    // Without a cancel button the user cannot stop the download from the dialog.
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, 100);
    dialog->setWindowTitle(QStringLiteral("文件下载"));
    dialog->setLabelText(QStringLiteral("文件下载准备中，请稍后 ..."));
    // With auto close and reset, a value of 100 hides and resets the dialog.
    dialog->setAutoClose(true);
    dialog->setAutoReset(true);
    dialog->setValue(0);
    m_progressTimer.start();
    dialog->show();
}

void CefViewWidget::onDownloadUpdate(const QString&, qint64 fileSize, qint64 currentSize) {
    if (!m_progressDialog)
        return;
    m_progressDialog->setLabelText(QStringLiteral("正在下载文件，请稍后 ..."));
    // With an unknown size only the label changes; no percentage can be shown.
    if (fileSize <= 0)
        return;
    // For example, 1,500,000 of 3,000,000 bytes gives 50.
    const double percent = double(currentSize) * 100.0 / double(fileSize);
    QLOG_DEBUG() << "download percent:" << percent;
    m_progressDialog->setValue(int(percent));
}

void CefViewWidget::onDownloadStop() {
    if (!m_progressDialog)
        return;
    m_progressTimer.stop();
    // Hidden, not deleted: the dialog stays until the next start or the view's end.
    m_progressDialog->hide();
}

void CefViewWidget::onDownloadError(const QString& error) {
    if (!m_progressDialog)
        return;
    m_progressDialog->setLabelText(QStringLiteral("下载出错：") + error);
}

bool CefViewWidget::isErrorPage(const QString& address) {
    const QUrl url(address);
    const QUrl page{QLatin1String(BrowserConfig::PageOrigin)};
    // Only host and path are compared, so the language query inside the fragment and the scheme do
    // not change the answer.
    return url.host().compare(page.host(), Qt::CaseInsensitive) == 0 &&
           url.path() == QLatin1String(kErrorPagePath);
}

bool CefViewWidget::holdsLoadedPage() const {
    return pageLoaded();
}

bool CefViewWidget::runJs(const QString& code) {
    try {
        // Exceptions from the browser layer are caught so that a failed call only returns false.
        return executeJavascriptWithResult(0, code, QString(), 200);
    } catch (const std::exception& e) {
        QLOG_ERROR() << "Crash in WebWindow::runJs - " << PageScripts::forLog(code) << e.what();
    } catch (...) {
        QLOG_ERROR() << "Crash in WebWindow::runJs - " << PageScripts::forLog(code);
    }
    return false;
}

bool CefViewWidget::runLogged(const QString& script) {
    QLOG_INFO() << "CefViewWidget::executeJavascriptWithResult: " << script;
    return runJs(script);
}

void CefViewWidget::setLang(const QString& language) {
    QLOG_INFO() << "CefViewWidget::setLang:" << language;
    // The result is not used; setLang returns nothing.
    runJs(PageScripts::setLang(language));
}

bool CefViewWidget::setBattery(int battery) {
    return runLogged(PageScripts::setBattery(battery));
}

bool CefViewWidget::setCurrentDpi(int dpiIndex) {
    return runLogged(PageScripts::setCurrentDpi(dpiIndex));
}

bool CefViewWidget::setRptRate(int rptRateIndex) {
    return runLogged(PageScripts::setRptRate(rptRateIndex));
}

bool CefViewWidget::setLightingEffect(int status, int effectIndex) {
    return runLogged(PageScripts::setLightingEffect(status, effectIndex));
}

bool CefViewWidget::updateBattery(int battery) {
    return runLogged(PageScripts::updateBattery(battery));
}

bool CefViewWidget::showFirmwareUpgrade(int show) {
    return runLogged(PageScripts::showFirmwareUpgrade(show));
}

bool CefViewWidget::updateCursor(int value) {
    return runLogged(PageScripts::updateCursor(value));
}

bool CefViewWidget::updateSoundRecording() {
    return runLogged(PageScripts::updateSoundRecording());
}

bool CefViewWidget::setSerialNum(const QString& serial) {
    QLOG_INFO() << "CefViewWidget::setSerialNum:" << serial;
    // Logs the serial itself and runs the script without logging it, unlike runLogged.
    return runJs(PageScripts::setSerialNum(serial));
}

bool CefViewWidget::hiddenMenu() {
    return runLogged(PageScripts::hiddenMenu());
}

void CefViewWidget::onDeviceEvent(const QString& eventJson) {
    runJs(PageScripts::onDeviceEvent(eventJson));
}

void CefViewWidget::onVoiceCallback(const QString& messageJson) {
    const QString script = PageScripts::onVoiceCallback(messageJson);
    // PageScripts gives an empty script when the message is not a JSON object.
    if (script.isEmpty()) {
        QLOG_ERROR() << "onVoiceCallback: the message is not a JSON object; nothing sent";
        return;
    }
    runJs(script);
}

void CefViewWidget::mousePressEvent(QMouseEvent* event) {
    // The browser gets the press first; the window drag below starts only afterwards.
    QCefView::mousePressEvent(event);
    // A no-drag element inside a drag area (a button in a title bar) stays clickable.
    if ((event->buttons() & Qt::LeftButton) && m_draggableRegion.contains(event->pos()) &&
        !m_nonDraggableRegion.contains(event->pos())) {
        WindowMover::start(window(), event->globalPos());
    }
}

void CefViewWidget::onDraggableRegionChanged(QRegion draggableRegion, QRegion nonDraggableRegion) {
    m_draggableRegion = draggableRegion;
    m_nonDraggableRegion = nonDraggableRegion;
}

void CefViewWidget::onNativeBrowserWindowCreated(QWindow* window) {
    m_nativeWindow = window;
    if (!window)
        return;
    // The native window's screen moves are followed through the top-level window's handle;
    // onScreenChanged does nothing with them.
    QWindow* topLevel = this->window()->windowHandle();
    if (topLevel)
        connect(topLevel, SIGNAL(screenChanged(QScreen*)), this, SLOT(onScreenChanged(QScreen*)));
}

void CefViewWidget::onScreenChanged(QScreen*) {}

void CefViewWidget::onLoadError(int, int64_t, bool, int errorCode, const QString& errorMsg,
                                const QString& failedUrl) {
    QLOG_WARN() << "onLoadError:" << failedUrl << ", error code:" << errorCode
                << ", error message:" << errorMsg;
    // The error page itself failed: no reload, the pending error is dropped, and the error line is
    // logged only on the first such failure in a row.
    if (isErrorPage(failedUrl)) {
        // Retrying a page that cannot load would go on for ever.
        m_pendingLoadError.clear();
        if (!m_errorPageFailed)
            QLOG_ERROR() << "the error page cannot be loaded; no more reloads:" << failedUrl;
        m_errorPageFailed = true;
        return;
    }
    // Any other failure ends a run of error page failures, so a later one is logged again.
    m_errorPageFailed = false;
    // Traced: the first three failures each schedule a reload one second later, with the count at
    // 1, 2 and 3; the fourth failure resets the count and shows the error page.
    if (m_loadErrorCount < kReloadLimit) {
        QLOG_DEBUG() << "retry after 1 second ...";
        ++m_loadErrorCount;
        QTimer::singleShot(1000, this, [this] { browserReload(); });
        return;
    }
    m_loadErrorCount = 0;
    // Sent when the error page's load has ended: before that its functions need not exist yet,
    // however long a loaded machine takes to get there.
    m_pendingLoadError = PageScripts::handleLoadError(errorCode, errorMsg);
    // The pending script must be set before navigating, since the error page's load end reads it.
    navigateToUrl(errorPageUrl());
}

void CefViewWidget::sendLoadError() {
    if (m_pendingLoadError.isEmpty())
        return;
    // Taking the script empties the member, so it is sent at most once even when the page is not
    // the error page.
    const QString script = std::exchange(m_pendingLoadError, QString());
    // Another page came in place of the error page: the error is no longer shown.
    if (!isErrorPage(url()))
        return;
    QLOG_DEBUG() << "call handleLaodError";
    runJs(script);
}

void CefViewWidget::applyZoom(double level, bool save) {
    // The clamped level is both stored and applied, so m_zoomLevel always matches the view.
    m_zoomLevel = clampZoom(level);
    setZoomLevel(m_zoomLevel);
    // Only a main window stores the level; a view in another window zooms without saving.
    if (save && m_parentWindow && m_parentWindow->inherits("WebMainWindow"))
        QMetaObject::invokeMethod(m_parentWindow, "saveZoomLevel", Qt::QueuedConnection);
}

void CefViewWidget::setZoom(double level, bool save) {
    applyZoom(level, save);
}

void CefViewWidget::zoomin() {
    QLOG_DEBUG() << "zoom in. current:" << m_zoomLevel;
    // For example, at 4.95 a step gives 5.05, which applyZoom clamps to 5.0; the next zoomin then
    // finds the maximum and only logs.
    if (m_zoomLevel < kZoomMax) {
        const double level = m_zoomLevel + kZoomStep;
        QLOG_DEBUG() << "save to setting zoom level=" << level;
        applyZoom(level, true);
    } else {
        QLOG_DEBUG() << "max zoom, cannot zoom in anymore";
    }
}

void CefViewWidget::zoomout() {
    QLOG_DEBUG() << "zoom out. current:" << m_zoomLevel;
    // Mirrors zoomin: at -4.95 a step gives -5.05, clamped to -5.0.
    if (m_zoomLevel > kZoomMin) {
        const double level = m_zoomLevel - kZoomStep;
        QLOG_DEBUG() << "save to setting zoom level=" << level;
        applyZoom(level, true);
    } else {
        QLOG_DEBUG() << "min zoom, cannot zoom out anymore";
    }
}
