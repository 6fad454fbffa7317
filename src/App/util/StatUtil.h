#pragma once

#include <QDateTime>
#include <QString>

class DeviceContext;
class QObject;

/// Usage, login and error statistics, handed to the current device's page, which sends them on.
class StatUtil {
public:
    /// One statistics event; lives on the sender's stack.
    class StatEvent {
    public:
        /// The event as a JSON object text: "{ ", the common members, its own, "}".
        virtual QString toObjectText() = 0;

        QString eventName;
        QString model;
        QString deviceType;
        QString appType;
        QString deviceSn;
        QString time;
        QString userId;
        QString productCode;
        QString productName;

    protected:
        explicit StatEvent(const QString& name) : eventName(name) {}
        ~StatEvent() = default;
        StatEvent(const StatEvent&) = default;
        StatEvent& operator=(const StatEvent&) = default;

        /// The eight device members, each followed by ", ".
        QString commonText() const;
        /// "name":"value" as a JSON member, followed by ", " unless it is the last one.
        static QString text(const char* name, const QString& value, bool last = false);
        static QString number(const char* name, qint64 value, bool last = false);
    };

    /// The user came in.
    class LoginEvent : public StatEvent {
    public:
        /// The system texts from the running system, address and IP from the run environment.
        LoginEvent();
        QString toObjectText() override;

        QString loginType;
        QString os;
        QString osDataWith;
        QString cpuArch;
        QString version;
        QString location;
        QString ip;
        QString remark;
    };

    /// An error statement that matters to the maker.
    class ErrorEvent : public StatEvent {
    public:
        ErrorEvent();
        QString toObjectText() override;

        QString version;
        QString os;
        QString remark;
        QString errorCode;
        QString errorMessage;
        QString errorType;
        QString location;
        QString ip;
    };

    /// One use of a device function.
    class FunctionEvent : public StatEvent {
    public:
        FunctionEvent();
        QString toObjectText() override;

        QString function;
        QString start;
        QString end;
        qint64 duration = 0;
        QString context;
        QString location;
        QString ip;
    };

    /// One use of a cloud interface.
    class UsageEvent : public StatEvent {
    public:
        UsageEvent();
        QString toObjectText() override;

        QString interfaceType;
        QString usageType;
        QString option;
        qint64 usage = 0;
        QString unit;
        QString ip;
        QString location;
        QString appId;
        QString function;
    };

    /// Fills the device members and queues the page call to the view's thread. Without a
    /// view or device the current ones are used; without those the event is dropped.
    static void sendEvent(StatEvent& event, DeviceContext* device = nullptr,
                          QObject* view = nullptr);
    static void sendFunctionEvent(int functionKind, const QDateTime& start, const QDateTime& end,
                                  DeviceContext* device = nullptr, QObject* view = nullptr);
    static void sendFunctionEvent(const QString& functionName, const QDateTime& start,
                                  const QDateTime& end, DeviceContext* device = nullptr,
                                  QObject* view = nullptr);
    static void sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage,
                               const QString& unit, const QString& appId, const QString& function,
                               const QString& option, DeviceContext* device = nullptr,
                               QObject* view = nullptr);
    static void sendUsageEvent(const QString& interfaceType, const QString& usageType, int usage,
                               const QString& unit, const QString& appId, const QString& function,
                               DeviceContext* device = nullptr, QObject* view = nullptr);
    /// The display name of a dispatcher action type; "其他" for one without a name.
    static QString featureName(int functionKind);
    /// The text made safe inside a single-quoted script string.
    static QString escape(const QString& text);
    /// The script that hands one event to the page's window.sendStatEvent.
    static QString script(StatEvent& event);
};
