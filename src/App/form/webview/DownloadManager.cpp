/*
 * Keeps the downloads the browser runs by itself in a process-wide map keyed by id. Each new item
 * is stored and started through the save dialog. Each update is logged, and the item is dropped
 * from the map once the engine reports it cancelled or complete. A completed file that was still
 * in the map is then handed to PrivateFiles::giveUserMode together with the data root. Items left
 * at exit are cancelled by the destructor.
 */
#include "form/webview/DownloadManager.h"

#include "form/webview/QCefDownloadItem.h"
#include "systems/PrivateFiles.h"
#include "util/AppHelper.h"

#include "QsLog.h"

namespace {
void logItem(const char* heading, const QCefDownloadItem& item) {
    QLOG_DEBUG() << heading << "  id: " << item.id() << "\n"
                 << "  name: " << item.suggestedFileName() << "\n"
                 << "  path: " << item.fullPath() << "\n"
                 << "  percent: " << item.percentComplete() << "%, " << item.totalBytes() << "/"
                 << item.receivedBytes() << "\n"
                 << "  canceled: " << item.isCanceled() << "\n"
                 << "  complete: " << item.isComplete();
}
} // namespace

// A function-local static is built on the first call and destroyed at program exit, which is when
// the destructor cancels the remaining items.
DownloadManager& DownloadManager::getInstance() {
    static DownloadManager manager;
    return manager;
}

DownloadManager::~DownloadManager() {
    for (const QSharedPointer<QCefDownloadItem>& item : qAsConst(m_items))
        item->cancel();
    m_items.clear();
}

void DownloadManager::AddNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item) {
    if (!item)
        return;
    logItem("DownloadManager::AddNewDownloadItem:", *item);
    // insert replaces any item already kept under the same id.
    m_items.insert(item->id(), item);
    // An empty path with the dialog flag asks the user; start returns at once when the item no
    // longer awaits a target, so a repeated add does not prompt again.
    item->start(QString(), true);
}

void DownloadManager::UpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item) {
    if (!item)
        return;
    logItem("DownloadManager::UpdateDownloadItem:", *item);
    // Only a cancelled or complete item goes on; remove returning 0 makes a second final update
    // for the same id do nothing.
    if (!item->isCanceled() && !item->isComplete())
        return;
    // The engine writes under the program's private umask; the file is the user's, as the
    // view's own downloads are, wherever the user put it outside the data root.
    if (m_items.remove(item->id()) > 0 && item->isComplete())
        PrivateFiles::giveUserMode(item->fullPath(), AppHelper::instance()->GetAppDataPath());
}
