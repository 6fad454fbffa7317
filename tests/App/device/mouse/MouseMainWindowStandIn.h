#pragma once

#include "util/AppHelper.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class WebWindow;

namespace devicetest {

/// The main-window slots a mouse invokes by name, recorded with the thread they ran on.
class MouseMainWindowStandIn : public QObject {
    Q_OBJECT
public:
    /// No main window is left pointing at a stand-in that is gone.
    ~MouseMainWindowStandIn() override {
        if (AppHelper::instance()->mainWindow() == this)
            AppHelper::instance()->setMainWindow(nullptr);
    }
    /// Makes this the main window the device logic invokes.
    void install() { AppHelper::instance()->setMainWindow(this); }

    QStringList calls;
    /// The windows showGptDialog was given, in order.
    QList<WebWindow*> dialogs;
    bool offGuiThread = false;

public slots:
    void changeToAiView() { record(QStringLiteral("changeToAiView()")); }
    void changeToAiView(QString url) { record(QStringLiteral("changeToAiView(url=%1)").arg(url)); }
    void showGptDialog(WebWindow* dialog, QString url) {
        dialogs << dialog;
        record(QStringLiteral("showGptDialog(%1)").arg(url));
    }
    void setCurrentDpi(int dpiIx, int dpiVal) {
        record(QStringLiteral("setCurrentDpi(%1, %2)").arg(dpiIx).arg(dpiVal));
    }

private:
    void record(const QString& call) {
        if (QThread::currentThread() != thread())
            offGuiThread = true;
        calls << call;
    }
};

} // namespace devicetest
