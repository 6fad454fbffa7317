#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

/// A download the browser runs by itself, under the names the page views use: what it is, how
/// far it got, and starting it where the user chooses. The browser module supplies the
/// engine's side.
class QCefDownloadItem {
public:
    /// The save dialog: the chosen path, empty when cancelled. Tests put in their own.
    using SaveDialog = std::function<QString(QWidget* parent, const QString& suggestedPath)>;

    /// window: where the default save dialog opens (the asking view's window); may be null.
    explicit QCefDownloadItem(QWidget* window);
    virtual ~QCefDownloadItem() = default;

    virtual int id() const = 0;
    /// The file name the browser suggests (from the response), as the server gave it.
    virtual QString suggestedFileName() const = 0;
    virtual QString fullPath() const = 0;
    /// 0 to 100; -1 while the size is unknown.
    int percentComplete() const;
    virtual qint64 totalBytes() const = 0;
    virtual qint64 receivedBytes() const = 0;
    virtual bool isCanceled() const = 0;
    virtual bool isComplete() const = 0;

    /// Starts the download into path or, with useDefaultDialog, where the save dialog says; a
    /// cancelled dialog cancels the download.
    void start(const QString& path, bool useDefaultDialog);
    virtual void cancel() = 0;

    /// The suggested name reduced to a file name that stays inside its folder.
    static QString safeFileName(const QString& suggested);
    static void setSaveDialog(SaveDialog dialog);

protected:
    /// Whether the browser still waits to be told where the file goes.
    virtual bool awaitsTarget() const = 0;
    /// Whether the browser still has the item (a dialog's event loop may see it dropped).
    virtual bool present() const = 0;
    /// Accepts the download into the folder under the file name.
    virtual void acceptInto(const QString& folder, const QString& fileName) = 0;

private:
    QPointer<QWidget> m_window;
};
