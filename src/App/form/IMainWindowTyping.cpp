// The main window's typing slots: recognised text goes into the AI page the device's key
// action opened, or into the focused application through the program's one typing output.
#include "form/IMainWindow.h"

#include "QsLog.h"
#include "device/DeviceContext.h"
#include "form/dialog/WebviewWidget.h"
#include "logic/common/TypingOutput.h"

#include <QMetaObject>

namespace {

/// The current tab's page view when its page takes the AI input ("WebJs"); else null.
WebviewWidget* aiInputView(IMainWindow* window) {
    CefViewWidget* current = nullptr;
    // The browser window's; a window without page tabs has none.
    if (window->metaObject()->indexOfMethod("currentWebView()") < 0 ||
        !QMetaObject::invokeMethod(window, "currentWebView", Qt::DirectConnection,
                                   Q_RETURN_ARG(CefViewWidget*, current)))
        return nullptr;
    auto* view = qobject_cast<WebviewWidget*>(current);
    if (!view || !view->jsTypes.contains(QLatin1String("WebJs"), Qt::CaseInsensitive))
        return nullptr;
    return view;
}

} // namespace

void IMainWindow::setClipboard(QString text) {
    TypingOutput::instance()->writeClipboard(text);
}

void IMainWindow::vkPasteSlot() {
    TypingOutput::instance()->pasteByKeys();
}

void IMainWindow::typingSlot(QString deviceKey, QString newChar, QString oldChar,
                             QString curWholeText, int isFinish) {
    Q_UNUSED(isFinish)
    if (newChar == oldChar)
        return;
    DeviceContext* context = TypingOutput::liveContext(deviceKey);
    if (context && context->selectedAction) {
        if (WebviewWidget* view = aiInputView(this)) {
            QLOG_TRACE() << "MainWindow::typingSlot" << view->jsTypes;
            // The page's input box takes the whole text so far, replacing what it held.
            if (view->webjs_setString(curWholeText))
                return;
        }
    }
    // Mode 3 types in place only while the engine streams its partial results.
    TypingOutput::instance()->typing(deviceKey, newChar, oldChar, m_googleEngine);
}

void IMainWindow::typingEnterSlot(QString deviceKey) {
    DeviceContext* context = TypingOutput::liveContext(deviceKey);
    if (!context) {
        QLOG_DEBUG() << "typingEnterSlot: the device" << deviceKey << "is gone";
        return;
    }
    try {
        if (WebviewWidget* view = aiInputView(this)) {
            view->webjs_submit();
            QLOG_TRACE() << "typingEnterSlot - 1. webjs_submit";
        }
    } catch (...) {
        QLOG_WARN() << "typingEnterSlot: the page's submit failed";
    }
    // Later text goes to the focused application again.
    context->selectedAction = nullptr;
    TypingOutput::instance()->typingEnter(deviceKey);
}
