// QUIHelper's dialog, screen, font and window operations.
#include "qui/QUIHelper.h"

#include "qui/QUIMessageBox.h"

#include "QsLog.h"
#include "systems/DesktopLauncher.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QUrl>
#include <QWidget>

// Asks only when the file exists, and opens it only when the question box returns Confirmed.
void QUIHelper::offerToOpenFile(const QString& path, const QString& text) {
    if (!QFile::exists(path))
        return;
    if (showMessageBoxQuestion(text + QStringLiteral("成功, 确定现在就打开吗?")) ==
        QUIMessageBox::Confirmed) {
        // fromLocalFile: "file:///" + an absolute Linux path would give four slashes.
        DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(path));
    }
}

// Shared setup for the three choosers. An empty folder keeps the dialog's default directory, and a
// fixed size is applied only when both width and height are positive. native false forces Qt's own
// dialog.
void QUIHelper::prepareFileDialog(QFileDialog& dialog, const QString& title,
                                  const QString& acceptText, const QString& folder, bool native,
                                  int width, int height) {
    dialog.setWindowTitle(title);
    dialog.setLabelText(QFileDialog::Accept, acceptText);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消(&C)"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查看"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("名称"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("类型"));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (width > 0 && height > 0)
        dialog.setFixedSize(width, height);
    if (!native)
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

// Returns the first selected path, or an empty string when the dialog is cancelled or nothing is
// selected.
QString QUIHelper::runFileDialog(QFileDialog& dialog) {
    if (dialog.exec() == QDialog::Accepted) {
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty())
            return files.first();
    }
    return QString();
}

QString QUIHelper::chooseDirectory(const QString& folder, bool native, int width, int height) {
    QFileDialog dialog;
    prepareFileDialog(dialog, QStringLiteral("选择目录"), QStringLiteral("选择(&S)"), folder,
                      native, width, height);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Directory with ShowDirsOnly is what the deprecated DirectoryOnly mode stands for.
    dialog.setFileMode(QFileDialog::Directory);
    return runFileDialog(dialog);
}

QString QUIHelper::chooseOpenFile(const QString& filter, const QString& folder,
                                  const QString& fileName, bool native, int width, int height) {
    QFileDialog dialog;
    prepareFileDialog(dialog, QStringLiteral("打开文件"), QStringLiteral("选择(&S)"), folder,
                      native, width, height);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    dialog.selectFile(fileName);
    return runFileDialog(dialog);
}

// Unlike the other choosers, the save dialog is window-modal and kept on top of other windows.
QString QUIHelper::chooseSaveFile(const QString& filter, const QString& folder,
                                  const QString& fileName, bool native, int width, int height) {
    QFileDialog dialog;
    prepareFileDialog(dialog, QStringLiteral("保存文件"), QStringLiteral("保存(&S)"), folder,
                      native, width, height);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    dialog.selectFile(fileName);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    return runFileDialog(dialog);
}

// Qt font matching chooses a substitute if no font with this family name is installed.
void QUIHelper::setAppFont(int pixelSize) {
    QFont font(QStringLiteral("MicroSoft Yahei"));
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
}

// The file is registered only when the family is not yet known. The second check makes the result
// depend on whether the family now exists, so a failed load, or a file holding a different family,
// returns a default QFont.
QFont QUIHelper::loadFontFile(const QString& file, const QString& family) {
    if (!QFontDatabase().families().contains(family)) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (QFontDatabase::applicationFontFamilies(id).isEmpty())
            QLOG_DEBUG() << QStringLiteral("load %1 error").arg(family);
    }
    if (QFontDatabase().families().contains(family)) {
        QFont font(family);
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    }
    return QFont();
}

void QUIHelper::makeFrameless(QWidget* widget, bool tool, bool top, bool menu) {
    widget->setProperty("form", true);
    widget->setProperty("canMove", true);
    // This call replaces all window flags with FramelessWindowHint alone. The later calls OR their
    // hints onto that result.
    widget->setWindowFlags(Qt::FramelessWindowHint);
    if (tool)
        widget->setWindowFlags(widget->windowFlags() | Qt::Tool);
    if (top)
        widget->setWindowFlags(widget->windowFlags() | Qt::WindowStaysOnTopHint);
    if (menu)
        widget->setWindowFlags(widget->windowFlags() | Qt::WindowSystemMenuHint |
                               Qt::WindowMinMaxButtonsHint);
}

// Returns 0 when there is at most one screen, or when the cursor lies outside every screen's
// geometry.
int QUIHelper::cursorScreenIndex() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() <= 1)
        return 0;
    const QPoint cursor = QCursor::pos();
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i)->geometry().contains(cursor))
            return i;
    }
    return 0;
}

QRect QUIHelper::cursorScreenRect(bool available) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect();
    // value() falls back to the first screen if the index is out of range.
    QScreen* screen = screens.value(cursorScreenIndex(), screens.first());
    // available excludes areas the system reserves, such as a taskbar.
    return available ? screen->availableGeometry() : screen->geometry();
}

int QUIHelper::screenWidth() {
    return cursorScreenRect(true).width();
}

int QUIHelper::screenHeight() {
    return cursorScreenRect(true).height();
}

QSize QUIHelper::screenSize() {
    return cursorScreenRect(true).size();
}

// For example, a 1920x1040 available area at (0,0) and an 800x600 widget give the position (560,
// 220).
void QUIHelper::centerWidget(QWidget* widget) {
    const QRect rect = cursorScreenRect(true);
    widget->move(rect.left() + rect.width() / 2 - widget->width() / 2,
                 rect.top() + rect.height() / 2 - widget->height() / 2);
}

// If the widget plus a 20-pixel horizontal and 50-pixel vertical margin does not fit, it is
// maximised. The queued call runs from the event loop, after show() has finished.
void QUIHelper::showCentered(QWidget* widget) {
    centerWidget(widget);
    widget->show();
    const QRect rect = cursorScreenRect(true);
    if (rect.width() < widget->width() + 20 || rect.height() < widget->height() + 50)
        QMetaObject::invokeMethod(widget, "showMaximized", Qt::QueuedConnection);
}
