/*
 * Wraps the toast, the message box, the settings record and the statistics service as free
 * functions, and registers their addresses with the lower layers at start-up.
 */
#include "startup/LowerLayerSinks.h"

#include "config/Configurations.h"
#include "form/webview/PageOrigin.h"
#include "orm/http/HttpHelper.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/LogStat.h"
#include "util/Notices.h"
#include "util/RestServerHelper.h"

namespace {
void showToast(int level, const QString& text, int msec) {
    Toast::instance()->show(level, text, msec);
}

void showMessage(const QString& text, int type) {
    QUIHelper::showMessageBox(text, type);
}

QString uiLanguage() {
    return Configurations::get()->appConfig.language;
}

QString accessToken() {
    return Configurations::get()->appConfig.accessToken;
}

void sendErrorEvent(const QString& text, int level) {
    LogStat::instance()->sendError(text, level);
}
} // namespace

// Each wrapper is a captureless function, so it can be stored as a plain function pointer. The
// settings readers look up Configurations on every call, so later changes are seen.
void installLowerLayerSinks() {
    notices::install(&showToast, &showMessage);
    LogStat::installErrorSink(&sendErrorEvent);
    RestServerHelper::setAllowedOrigins(&PageOrigin::restOrigins);
    HttpRequest::HttpHelper::setSettingReaders(&uiLanguage, &accessToken);
}
