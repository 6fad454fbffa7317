#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWebEngineDownloadItem;
class QWidget;

/// A download the browser runs by itself, under the names the page views use: what it is, how
/// far it got, and starting it where the user chooses.
class QCefDownloadItem {
public:
    /// The save dialog: the chosen path, empty when cancelled. Tests put in their own.
    using SaveDialog = std::function<QString(QWidget* parent, const QString& suggestedPath)>;

    /// window: where the default save dialog opens (the asking view's window); may be null.
    QCefDownloadItem(QWebEngineDownloadItem* item, QWidget* window);

    int id() const;
    /// The file name the browser suggests (from the response), as the server gave it.
    QString suggestedFileName() const;
    QString fullPath() const;
    /// 0 to 100; -1 while the size is unknown.
    int percentComplete() const;
    qint64 totalBytes() const;
    qint64 receivedBytes() const;
    bool isCanceled() const;
    bool isComplete() const;

    /// Starts the download into path or, with useDefaultDialog, where the save dialog says; a
    /// cancelled dialog cancels the download.
    void start(const QString& path, bool useDefaultDialog);
    void cancel();

    /// The suggested name reduced to a file name that stays inside its folder.
    static QString safeFileName(const QString& suggested);
    static void setSaveDialog(SaveDialog dialog);

private:
    QPointer<QWebEngineDownloadItem> m_item;
    QPointer<QWidget> m_window;
};
