#pragma once

#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWriteLocker>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

/// One call a device double received: its name, its arguments and the thread it came on.
struct DeviceCall {
    QString handler;
    /// The key of a key handler's call.
    KeyEvent record;
    /// The bytes of a report or of a write.
    QByteArray data;
    /// The number argument: a report's length, a mode, a setting's value.
    int value = 0;
    /// A function request, as "action/flags/text".
    QString text;
    QThread* thread = QThread::currentThread();
    /// The time of the call by the test's clock, where the double has one.
    qint64 at = 0;
};

/// The calls a device double received, in order; calls may arrive on any thread.
class DeviceCalls {
public:
    QList<DeviceCall> calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    QList<DeviceCall> calls(const QString& handler) const {
        QList<DeviceCall> out;
        for (const DeviceCall& call : calls())
            if (call.handler == handler)
                out << call;
        return out;
    }
    int count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls.size();
    }
    int count(const QString& handler) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count_if(m_calls.begin(), m_calls.end(),
                                 [&](const DeviceCall& call) { return call.handler == handler; }));
    }
    QList<KeyEvent> events(const QString& handler) const {
        return field(handler, &DeviceCall::record);
    }
    QList<QByteArray> data(const QString& handler) const {
        return field(handler, &DeviceCall::data);
    }
    QList<int> values(const QString& handler) const { return field(handler, &DeviceCall::value); }
    QList<qint64> times(const QString& handler) const { return field(handler, &DeviceCall::at); }
    QStringList texts(const QString& handler) const { return field(handler, &DeviceCall::text); }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    /// Forgets the handler's calls and keeps the others.
    void clear(const QString& handler) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.erase(
            std::remove_if(m_calls.begin(), m_calls.end(),
                           [&](const DeviceCall& call) { return call.handler == handler; }),
            m_calls.end());
    }

    /// Runs on the calling thread after each call was recorded, outside the lock: for a test that
    /// must see a call when it happens, or after the double is gone. Set it before calls come.
    std::function<void(const DeviceCall&)> onCall;
    /// Stamps each call's `at`, for a test that runs on a clock of its own.
    std::function<qint64()> clock;

protected:
    /// One argument of each of the handler's calls.
    template <typename T> QList<T> field(const QString& handler, T DeviceCall::*member) const {
        QList<T> out;
        for (const DeviceCall& call : calls(handler))
            out << call.*member;
        return out;
    }
    void add(DeviceCall call) {
        if (clock)
            call.at = clock();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.append(call);
        }
        if (onCall)
            onCall(call);
    }

private:
    mutable std::mutex m_mutex;
    QList<DeviceCall> m_calls;
};

/// A device logic that records the reports, keys and function requests it gets.
class LogicRecorder : public IDeviceLogic, public DeviceCalls {
    // Otherwise it does what the base does, so a test's device has a logic it can read back;
    // `answer` makes a handler only record.
public:
    explicit LogicRecorder(DeviceContext* context) : IDeviceLogic(context) {
        QObject::connect(this, &IDeviceLogic::invokeFunction,
                         [this](PelorinActionType type, PelorinFunctionFlags flags, QString msg) {
                             DeviceCall call;
                             call.handler = QStringLiteral("invokeFunction");
                             call.text =
                                 QStringLiteral("%1/%2/%3").arg(int(type)).arg(int(flags)).arg(msg);
                             add(std::move(call));
                         });
    }
    ~LogicRecorder() override {
        if (onDestroyed)
            onDestroyed();
    }

    /// From now on the handler's calls are recorded and return `result` without the base's work
    /// (a report's handler then only records it).
    void answer(const QString& handler, bool result) {
        std::lock_guard<std::mutex> lock(m_answerMutex);
        m_answers.insert(handler, result);
    }

    KeyEventState* keyEventState() override { return &m_keyState; }
    BaseSetting* createSetting() override {
        return makeSetting ? makeSetting() : IDeviceLogic::createSetting();
    }
    bool typeName(int kind, AudioRecordVO* record) override {
        return nameKind ? nameKind(kind, record) : IDeviceLogic::typeName(kind, record);
    }
    void handleData(const uchar* report, int length) override {
        DeviceCall call{QStringLiteral("handleData"), KeyEvent{}, {}, length, {}};
        if (report && length > 0)
            call.data = QByteArray(reinterpret_cast<const char*>(report), length);
        if (!recorded(std::move(call)))
            IDeviceLogic::handleData(report, length);
    }
    /// Keeps the 32 bytes the base hands on (the length is the report's own).
    void statusChanged(const uchar* report, int length) override {
        DeviceCall call{QStringLiteral("statusChanged"), KeyEvent{}, {}, length, {}};
        if (report)
            call.data = QByteArray(reinterpret_cast<const char*>(report), 32);
        if (!recorded(std::move(call)))
            IDeviceLogic::statusChanged(report, length);
    }
    bool resolveKey(const KeyEvent& event) override {
        return key(QStringLiteral("resolveKey"), event,
                   [&] { return IDeviceLogic::resolveKey(event); });
    }
    bool handleSdkKey(const KeyEvent& event) override {
        return key(QStringLiteral("handleSdkKey"), event,
                   [&] { return IDeviceLogic::handleSdkKey(event); });
    }
    bool handleShortcut(const KeyEvent& event) override {
        return key(QStringLiteral("handleShortcut"), event,
                   [&] { return IDeviceLogic::handleShortcut(event); });
    }
    bool handleKeyValue(const KeyEvent& event) override {
        return key(QStringLiteral("handleKeyValue"), event,
                   [&] { return IDeviceLogic::handleKeyValue(event); });
    }
    bool handleCombineKey(const KeyEvent& event) override {
        return key(QStringLiteral("handleCombineKey"), event,
                   [&] { return IDeviceLogic::handleCombineKey(event); });
    }

    /// The records `createSetting` makes; unset, the base's.
    std::function<BaseSetting*()> makeSetting;
    /// How `typeName` writes the device's kind into a record; unset, the base's.
    std::function<bool(int kind, AudioRecordVO* record)> nameKind;
    /// Runs first in the destructor, for a test of what is still alive when the logic goes.
    std::function<void()> onDestroyed;

private:
    /// Records the call; true, with the answer in `result`, when the base must not run.
    bool recorded(DeviceCall call, bool* result = nullptr) {
        const QString handler = call.handler;
        add(std::move(call));
        std::lock_guard<std::mutex> lock(m_answerMutex);
        const auto found = m_answers.constFind(handler);
        if (found == m_answers.constEnd())
            return false;
        if (result)
            *result = found.value();
        return true;
    }
    /// Records a key handler's call; its answer, else the base's.
    template <typename Base> bool key(const QString& handler, const KeyEvent& event, Base base) {
        bool result = false;
        return recorded({handler, event, {}, 0, {}}, &result) ? result : base();
    }

    std::mutex m_answerMutex;
    QHash<QString, bool> m_answers;
};

/// A device listener that reads and sends nothing, starts no thread and records its calls.
class ListenerRecorder : public IDeviceListener, public DeviceCalls {
    // Silent: a test that reads nothing just has a listener. Counting: `count("paste")`.
    // Recording: `data("write")`, `values("writeMode")`, or `onCall` for calls seen after the
    // listener is gone. A test emits the listener's signals by hand where it wants a report.
public:
    explicit ListenerRecorder(DeviceContext* context = nullptr, QObject* parent = nullptr)
        : IDeviceListener(context, parent) {}

    void startListen() override { note(QStringLiteral("startListen")); }
    void stopListen() override { note(QStringLiteral("stopListen")); }
    void write(QByteArray bytes) override {
        add({QStringLiteral("write"), KeyEvent{}, std::move(bytes), 0, {}});
    }
    void refresh() override { note(QStringLiteral("refresh")); }
    void paste() override { note(QStringLiteral("paste")); }
    void enter() override { note(QStringLiteral("enter")); }
    void scale(int value) override { note(QStringLiteral("scale"), value); }
    void edge(int value) override { note(QStringLiteral("edge"), value); }
    void smooth(int value) override { note(QStringLiteral("smooth"), value); }
    void fingerLeftSwing(int value) override { note(QStringLiteral("fingerLeftSwing"), value); }
    void fingerRightSwing(int value) override { note(QStringLiteral("fingerRightSwing"), value); }
    void osReport() override { note(QStringLiteral("osReport")); }
    void requestStatus() override { note(QStringLiteral("requestStatus")); }
    void writeMode(int mode) override { note(QStringLiteral("writeMode"), mode); }

private:
    void note(const QString& handler, int value = 0) { add({handler, KeyEvent{}, {}, value, {}}); }
};

/// A device factory that records the questions it is asked and answers as a test sets it.
class FactoryRecorder : public IDeviceFactory, public DeviceCalls {
    // Unset answers are the base's. Factories stay registered from their construction, so a
    // test program keeps one in a function-local static; one a case makes leaves the registry
    // when it goes.
public:
    explicit FactoryRecorder(QString name = QStringLiteral("Device")) : m_name(std::move(name)) {}
    ~FactoryRecorder() {
        auto& list = deviceFactoryList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    QString name() override { return m_name; }
    /// Loads the product folders of `folderKind` when it is set.
    void initialize() override {
        note(QStringLiteral("initialize"));
        if (!folderKind.isEmpty())
            init(folderKind);
    }
    bool matchProduct(DeviceContext* context) override {
        note(QStringLiteral("matchProduct"));
        return matching ? matching(context) : IDeviceFactory::matchProduct(context);
    }
    bool matchIdentification(const hid_device_info* entry) override {
        note(QStringLiteral("matchIdentification"));
        return identifying ? identifying(entry) : IDeviceFactory::matchIdentification(entry);
    }
    IDeviceListener* createListener(DeviceContext* context) override {
        note(QStringLiteral("createListener"));
        return IDeviceFactory::createListener(context);
    }
    /// Gives the context this factory and, when `makeLogic` is set, the logic it makes.
    void createDevice(DeviceContext* context) override {
        if (makeLogic) {
            context->factory = this;
            context->logic = makeLogic(context);
        }
        note(QStringLiteral("createDevice"));
    }

    /// Replaces the products under the product lock and forgets the calls so far.
    void setProducts(std::vector<ProductInfo> list) {
        {
            QWriteLocker lock(&ProductInfo::dataLock());
            products.clear();
            for (ProductInfo& product : list)
                products.push_back(std::move(product));
        }
        clear();
    }

    /// The kind whose product folders `initialize` loads; empty, it loads none.
    QString folderKind;
    /// Answers `matchProduct`; unset, the base matches against the products.
    std::function<bool(DeviceContext*)> matching;
    /// Answers `matchIdentification`; unset, the base's.
    std::function<bool(const hid_device_info*)> identifying;
    /// The logic of a created device; unset, `createDevice` only records.
    std::function<IDeviceLogic*(DeviceContext*)> makeLogic;

private:
    void note(const QString& handler) { add({handler, KeyEvent{}, {}, 0, {}}); }

    QString m_name;
};

} // namespace testsupport
