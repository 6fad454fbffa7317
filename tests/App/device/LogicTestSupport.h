#pragma once

#include "DeviceTestSupport.h"
#include "device/DeviceServices.h"

#include "form/dialog/WebWindow.h"
#include "logic/businessLogic/FunctionImplTypes.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QSignalSpy>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

namespace devicetest {

/// A 32-byte key report with the key at byte 5 and the battery at byte 3.
inline QByteArray keyReport(int key, int battery = 0) {
    QByteArray report(32, '\0');
    report[3] = char(battery);
    report[5] = char(key);
    return report;
}

inline void feed(IDeviceLogic& logic, const QByteArray& report) {
    logic.handleData(reinterpret_cast<const uchar*>(report.constData()), report.size());
}

/// The function requests a spy on `invokeFunction` caught, as "action flags text", then
/// forgotten.
inline QStringList takeRequests(QSignalSpy& spy) {
    QStringList requests;
    for (const QList<QVariant>& args : spy)
        requests << QStringLiteral("%1 %2 %3")
                        .arg(int(args.at(0).value<PelorinActionType>()))
                        .arg(int(args.at(1).value<PelorinFunctionFlags>()))
                        .arg(args.at(2).toString());
    spy.clear();
    return requests;
}

/// Records the page windows asked for; they are real, hidden windows.
struct RecordingMaker {
    struct Call {
        QString url;
        QString mark;
        DeviceContext* context;
        QSize size;
    };
    QList<Call> calls;
    QList<QPointer<WebWindow>> windows;

    void install() {
        DeviceServices::instance().createPageWindow =
            [this](const QString& url, const QString& mark, DeviceContext* context,
                   const QSize& size) {
                calls.append({url, mark, context, size});
                auto* window = new WebWindow(url, mark, context);
                windows.append(window);
                return window;
            };
    }
};

/// Puts the device services back as they were when the test began.
class ServicesGuard {
public:
    ServicesGuard() : saved(DeviceServices::instance()) {}
    ~ServicesGuard() { DeviceServices::instance() = saved; }

private:
    DeviceServices saved;
};

/// A settable clock for the device services.
struct TestClock {
    qint64 now = 1'000'000;
    void install() {
        DeviceServices::instance().currentMSecs = [this] { return now; };
    }
};

inline void registerRequestTypes() {
    qRegisterMetaType<PelorinActionType>("PelorinActionType");
    qRegisterMetaType<PelorinFunctionFlags>("PelorinFunctionFlags");
    qRegisterMetaType<NotifyType>("NotifyType");
    DeiveStatus::registerMetaType();
}

} // namespace devicetest
