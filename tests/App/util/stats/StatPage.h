#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

namespace stattest {

/// Stands in for a device's page view: keeps each script it is asked to run and the thread
/// that ran it.
class RecordingView : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE bool runJs(const QString& script) {
        scripts.append(script);
        threads.append(QThread::currentThread());
        return true;
    }

    QList<QString> scripts;
    QList<QThread*> threads;
};

/// Runs a script against a page whose window.sendStatEvent records its two arguments.
class Page {
public:
    Page() {
        engine.evaluate(
            QStringLiteral("var window = { calls: [], sendStatEvent: function (name, event) {"
                           " window.calls.push({ name: name, event: event }); } };"));
    }
    /// True when the script ran without an error.
    bool run(const QString& script) {
        const QJSValue result = engine.evaluate(script);
        lastError = result.isError() ? result.toString() : QString();
        return !result.isError();
    }
    int callCount() { return engine.evaluate(QStringLiteral("window.calls.length")).toInt(); }
    QString name(int i = 0) {
        return engine.evaluate(QStringLiteral("window.calls[%1].name").arg(i)).toString();
    }
    QJSValue event(int i = 0) {
        return engine.evaluate(QStringLiteral("window.calls[%1].event").arg(i));
    }
    /// The event's member names in the order the object text wrote them.
    QString memberOrder(int i = 0) {
        return engine
            .evaluate(QStringLiteral("Object.keys(window.calls[%1].event).join(',')").arg(i))
            .toString();
    }

    QJSEngine engine;
    QString lastError;
};

} // namespace stattest
