#include "form/webview/QCefDownloadItem.h"

#include "QsLog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadItem>
#include <QWidget>

namespace {
QString defaultDialog(QWidget* parent, const QString& suggestedPath) {
    return QFileDialog::getSaveFileName(parent, QFileDialog::tr("Save File"), suggestedPath);
}

QCefDownloadItem::SaveDialog& saveDialog() {
    static QCefDownloadItem::SaveDialog dialog = defaultDialog;
    return dialog;
}
} // namespace

QCefDownloadItem::QCefDownloadItem(QWebEngineDownloadItem* item, QWidget* window)
    : m_item(item), m_window(window) {}

int QCefDownloadItem::id() const {
    return m_item ? int(m_item->id()) : 0;
}

QString QCefDownloadItem::suggestedFileName() const {
    return m_item ? m_item->suggestedFileName() : QString();
}

QString QCefDownloadItem::fullPath() const {
    return m_item ? QDir(m_item->downloadDirectory()).filePath(m_item->downloadFileName())
                  : QString();
}

int QCefDownloadItem::percentComplete() const {
    const qint64 total = totalBytes();
    return total > 0 ? int(receivedBytes() * 100 / total) : -1;
}

qint64 QCefDownloadItem::totalBytes() const {
    return m_item ? m_item->totalBytes() : 0;
}

qint64 QCefDownloadItem::receivedBytes() const {
    return m_item ? m_item->receivedBytes() : 0;
}

bool QCefDownloadItem::isCanceled() const {
    // An item the browser has dropped can make no more progress.
    return !m_item || m_item->state() == QWebEngineDownloadItem::DownloadCancelled ||
           m_item->state() == QWebEngineDownloadItem::DownloadInterrupted;
}

bool QCefDownloadItem::isComplete() const {
    return m_item && m_item->state() == QWebEngineDownloadItem::DownloadCompleted;
}

QString QCefDownloadItem::safeFileName(const QString& suggested) {
    // The last path segment only, without control characters or separators of any platform.
    QString name = suggested.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    QString safe;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || QStringLiteral(":*?\"<>|").contains(c))
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    safe = safe.trimmed();
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    return safe.isEmpty() ? QStringLiteral("download") : safe;
}

void QCefDownloadItem::setSaveDialog(SaveDialog dialog) {
    saveDialog() = dialog ? std::move(dialog) : SaveDialog(defaultDialog);
}

void QCefDownloadItem::start(const QString& path, bool useDefaultDialog) {
    if (!m_item || m_item->state() != QWebEngineDownloadItem::DownloadRequested)
        return;
    QString target = path;
    if (useDefaultDialog) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString offered = QDir(folder).filePath(safeFileName(suggestedFileName()));
        target = saveDialog()(m_window, offered);
        // The dialog's own event loop may have seen the browser drop the item.
        if (!m_item)
            return;
    }
    if (target.isEmpty()) {
        QLOG_INFO() << "download not saved:" << suggestedFileName();
        m_item->cancel();
        return;
    }
    const QFileInfo info(target);
    m_item->setDownloadDirectory(info.absolutePath());
    m_item->setDownloadFileName(info.fileName());
    m_item->accept();
}

void QCefDownloadItem::cancel() {
    if (m_item)
        m_item->cancel();
}
