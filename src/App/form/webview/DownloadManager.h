#pragma once

#include <QMap>
#include <QSharedPointer>

class QCefDownloadItem;

/// Keeps the downloads the browser runs by itself while they run: each is started with the
/// browser's save dialog and forgotten when cancelled or complete. One per process.
class DownloadManager {
public:
    static DownloadManager& getInstance();
    /// Cancels every download still kept.
    ~DownloadManager();

    void AddNewDownloadItem(const QSharedPointer<QCefDownloadItem>& item);
    void UpdateDownloadItem(const QSharedPointer<QCefDownloadItem>& item);

    /// The kept downloads by id.
    const QMap<int, QSharedPointer<QCefDownloadItem>>& items() const { return m_items; }

private:
    DownloadManager() = default;
    QMap<int, QSharedPointer<QCefDownloadItem>> m_items;
};
