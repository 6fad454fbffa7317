#include "form/webview/QCefDownloadItem.h"

#include "QsLog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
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

QCefDownloadItem::QCefDownloadItem(QWidget* window) : m_window(window) {}

int QCefDownloadItem::percentComplete() const {
    const qint64 total = totalBytes();
    return total > 0 ? int(receivedBytes() * 100 / total) : -1;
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
    if (!awaitsTarget())
        return;
    QString target = path;
    if (useDefaultDialog) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Qt names a Downloads folder whether or not the user has one; the dialog would then
        // open in the program's working folder.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
        const QString offered = QDir(folder).filePath(safeFileName(suggestedFileName()));
        target = saveDialog()(m_window, offered);
        // The dialog's own event loop may have seen the browser drop the item.
        if (!present())
            return;
    }
    if (target.isEmpty()) {
        QLOG_INFO() << "download not saved:" << suggestedFileName();
        cancel();
        return;
    }
    const QFileInfo info(target);
    acceptInto(info.absolutePath(), info.fileName());
}
