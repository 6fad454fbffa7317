#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class WebWindow;

namespace devicetest {

/// The main-window slots a mouse invokes by name, recorded with the thread they ran on.
class MouseMainWindowStandIn : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    bool offGuiThread = false;

public slots:
    void changeToAiView() { record(QStringLiteral("changeToAiView()")); }
    void changeToAiView(QString url) { record(QStringLiteral("changeToAiView(url=%1)").arg(url)); }
    void showGptDialog(WebWindow*, QString url) {
        record(QStringLiteral("showGptDialog(%1)").arg(url));
    }
    void setCurrentDpi(int dpi, int index) {
        record(QStringLiteral("setCurrentDpi(%1, %2)").arg(dpi).arg(index));
    }

private:
    void record(const QString& call);
};

} // namespace devicetest
