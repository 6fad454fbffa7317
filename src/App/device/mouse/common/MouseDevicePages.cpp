// The pages of the mouse's key actions: preloaded hidden windows, the main window's AI view and
// the system browser. Widgets and the browser are reached on the GUI thread only.

#include "device/mouse/common/MouseDevice.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/KeyAction.h"
#include "device/ProductInfo.h"
#include "device/mouse/common/PartnerPageHelper.h"
#include "form/dialog/WebWindow.h"
#include "form/webview/LocalPageScheme.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QReadLocker>
#include <QRect>
#include <QScreen>
#include <QUrl>
#include <QWriteLocker>

namespace {

// The preloaded page windows take this share of the available screen area in each direction; a
// 1920 by 1040 area gives a 1536 by 832 window.
constexpr double kPageShare = 0.8;

// A plain linear search that returns false for an empty list. It tests the hardware model against
// fixed lists of models.
bool isOneOf(int model, std::initializer_list<int> models) {
    for (int m : models) {
        if (m == model)
            return true;
    }
    return false;
}

/// Runs a call on the GUI thread after the current event; false when there is no application.
template <typename Call> bool onGuiThread(Call call) {
    // Without an application object there is no event loop to run the call. The call is dropped,
    // and the caller learns of it only through the false result.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        QLOG_WARN() << "No application object; the main window cannot be reached";
        return false;
    }
    // Queued on the application object, the call runs on that object's thread once its event loop
    // reaches it, even when the caller is already on that thread. The result says the call was
    // posted, not that it ran.
    return QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

/// A key action's fields, copied under the product lock.
struct ActionFields {
    // Stays false when the product is null or has no action for the key; the strings then stay
    // empty.
    bool found = false;
    QString action;
    QString url;
    QString mark;
    QString extra;
};

// Copies the fields while the read lock is held, so callers can use them after the lock is
// released without the key action changing or going away under them.
ActionFields fieldsOf(ProductInfo* product, const QString& key) {
    ActionFields fields;
    if (!product)
        return fields;
    QReadLocker lock(&ProductInfo::dataLock());
    if (const KeyAction* action = product->findKeyAction(key)) {
        fields.found = true;
        fields.action = action->action;
        fields.url = action->url;
        fields.mark = action->mark;
        fields.extra = action->extra;
    }
    return fields;
}

} // namespace

// With whenTabs set, the switch depends on the web tab counter: with no counter installed, or
// fewer than one tab, nothing happens. The check and the switch both run later on the GUI thread,
// so the count is read there and not at call time.
void MouseDevice::queueAiView(bool whenTabs) {
    onGuiThread([whenTabs] {
        const DeviceServices& services = DeviceServices::instance();
        if (whenTabs && (!services.webTabCount || services.webTabCount() < 1))
            return;
        QObject* window = AppHelper::instance()->mainWindow();
        // The switch is made by method name through Qt's meta-object system. A missing window, or
        // a main window without an invocable changeToAiView taking no arguments, both end in the
        // warning.
        if (!window || !QMetaObject::invokeMethod(window, "changeToAiView")) {
            QLOG_WARN() << "The main window cannot switch to its AI view";
        }
    });
}

// Works like queueAiView, but passes the page address as a QString argument and has no tab-count
// condition.
void MouseDevice::queueAiViewUrl(const QString& url) {
    onGuiThread([url] {
        QObject* window = AppHelper::instance()->mainWindow();
        if (!window || !QMetaObject::invokeMethod(window, "changeToAiView", Q_ARG(QString, url))) {
            QLOG_WARN() << "The main window cannot show a page in its AI view";
        }
    });
}

// The URL is copied into the lambda and turned into a QUrl on the GUI thread. With no
// openInBrowser service installed, ok is false and only the log line records it.
void MouseDevice::queueBrowser(const QString& url) {
    onGuiThread([url] {
        const DeviceServices& services = DeviceServices::instance();
        const bool ok = services.openInBrowser && services.openInBrowser(QUrl(url));
        // The address is logged in masked form, not as it is.
        QLOG_DEBUG() << PartnerPageHelper::maskedForLog(url) << " isOk: " << ok;
    });
}

// Records the action as the context's selected one. It then decides, from a copy taken under the
// read lock, whether to bring up the AI view and whether to open the browser. Any exception is
// caught and logged, so callers never see one.
void MouseDevice::openKeyActionPage(KeyAction* action, bool longPress) {
    try {
        if (!action || !m_context)
            return;
        // Set before any page decision, so it holds even when no page opens.
        m_context->selectedAction = action;
        ProductInfo* product = productRecord();
        ActionFields fields;
        bool toAiPage = false;
        {
            // The action's strings and the product flag are copied under the lock, so the rest of
            // the work runs without holding it.
            QReadLocker lock(&ProductInfo::dataLock());
            fields.action = action->action;
            fields.url = action->url;
            fields.extra = action->extra;
            toAiPage = product && product->longPressAiToAiPage;
        }
        // A short press always asks for the AI view. A long press asks for it only when extra
        // contains winPop in any letter case, or when the product sends long-press AI to the AI
        // page. Either way at least one web tab is needed.
        if (!longPress || fields.extra.contains(QLatin1String("winPop"), Qt::CaseInsensitive) ||
            toAiPage)
            queueAiView(true);
        QString url = fields.url;
        // For the listed hardware models the address goes through signPartnerUrl with the press
        // kind; other models use it unchanged.
        if (isOneOf(hardwareModel(), {43, 49, 50, 52, 55, 56, 57}))
            url = signPartnerUrl(url, longPress);
        // Only action "1" opens the system browser. The AI view decision above does not depend on
        // this value.
        if (fields.action == QLatin1String("1"))
            queueBrowser(url);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

// Builds the address on the searchClick action's URL. With a base S and image p, kind 0 gives
// S/picture?image=p and kind 1 gives S?image=p. Any other kind leaves url empty, and that empty
// address is still queued to the AI view.
void MouseDevice::openPicturePage(int kind, QString image) {
    const ActionFields search = fieldsOf(productRecord(), QStringLiteral("searchClick"));
    if (!search.found) {
        QLOG_WARN() << "No search page to show the picture on";
        return;
    }
    // The picture address goes in as it is: the page reads it unencoded.
    QString url;
    if (kind == 0)
        url = search.url + QStringLiteral("/picture?image=") + image;
    else if (kind == 1)
        url = search.url + QStringLiteral("?image=") + image;
    QLOG_DEBUG() << "Hestova - Url: " << url;
    queueAiViewUrl(url);
}

void MouseDevice::preloadWindow(const QString& key, const QString& url, const QString& mark,
                                const QSize& size) {
    // Addresses that LocalPageScheme does not accept as page URLs get no window, and the key's
    // existing window stays as it is.
    if (!LocalPageScheme::isPageUrl(QUrl(url))) {
        QLOG_WARN() << "Not preloading the page of" << key
                    << ": only http, https and the program's own pages are loaded -"
                    << QUrl(url).scheme();
        return;
    }
    WebWindow* window = DeviceServices::instance().createPageWindow(url, mark, m_context, size);
    if (!window)
        return;
    // The size is set again after creation, whatever size the created window came with.
    window->resize(size);
    WebWindow* previous = nullptr;
    {
        // Only the swap of the action's window pointer is held under the write lock; deleteLater
        // runs after the lock is released. If the key has no action, the new window is stored
        // nowhere.
        QWriteLocker lock(&ProductInfo::dataLock());
        if (KeyAction* action = productRecord()->findKeyAction(key)) {
            previous = action->window;
            action->window = window;
        }
    }
    // A repeated preload replaces the page; the earlier window would stay hidden for good.
    if (previous && previous != window)
        previous->deleteLater();
}

// Reads the searchClick and translateClick actions and sizes windows from the current screen. It
// preloads a hidden window for each action whose action value is "2". The search address may first
// gain model-specific query parameters, which are stored back into the action. Exceptions are
// caught and logged.
void MouseDevice::preloadPage() {
    try {
        ProductInfo* product = productRecord();
        const QString searchKey = QStringLiteral("searchClick");
        const QString translateKey = QStringLiteral("translateClick");
        const ActionFields search = fieldsOf(product, searchKey);
        const ActionFields translate = fieldsOf(product, translateKey);
        // With neither action present there is nothing to preload, and the screen is not looked
        // up.
        if (!search.found && !translate.found)
            return;

        QScreen* screen = AppHelper::getCurrentScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        // A null screen gives a default QRect, which is invalid, so this one return covers both a
        // missing screen and an empty area.
        if (!available.isValid()) {
            QLOG_ERROR() << "创建Preview Dialog的时候获取Rect失败";
            return;
        }
        // The int conversion truncates: a width of 1366 times 0.8 is 1092.8, which gives 1092.
        const QSize size(int(available.width() * kPageShare), int(available.height() * kPageShare));

        if (search.found && search.action == QLatin1String("2")) {
            QString url = search.url;
            QLOG_DEBUG() << "mark:" << search.mark;
            // Read once and used both to pick the suffix and to decide on signing.
            const int model = hardwareModel();
            QString suffix;
            if (isOneOf(model, {43, 50, 57}))
                suffix = QStringLiteral("?type=mouse&v=%1")
                             .arg(UpgradeHelper::instance()->currentVersion());
            else if (model == 15)
                suffix = QStringLiteral("?serialstring=%1&customer=omdu&product=plovexpro")
                             .arg(m_context->device->serialNumber);
            // The parameters go into the stored address once, however often the pages are set
            // up again.
            if (!suffix.isEmpty() && !url.endsWith(suffix)) {
                // The local copy holds the suffix either way. The write-back only makes later
                // reads of the action, including the next preload, start from the extended
                // address. If the action is gone by the time the lock is taken, only the
                // write-back is skipped.
                url += suffix;
                QWriteLocker lock(&ProductInfo::dataLock());
                if (KeyAction* action = product->findKeyAction(searchKey))
                    action->url = url;
            }
            if (isOneOf(model, {43, 50, 57}))
                url = signPartnerUrl(url, false);
            preloadWindow(searchKey, url, search.mark, size);
        }
        if (translate.found && translate.action == QLatin1String("2")) {
            // The translation page is loaded from its stored address with no parameters added or
            // signing.
            preloadWindow(translateKey, translate.url, translate.mark, size);
            QLOG_INFO() << "预装载页面 - " << translate.url;
        }
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}
