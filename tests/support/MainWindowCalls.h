#pragma once

#include "util/AppHelper.h"
#include "util/MainWindowOps.h"

#include <QtCore/private/qmetaobjectbuilder_p.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <type_traits>

class DeviceContext;
class QTabWidget;
class QWidget;

namespace testsupport {

/// One call to a slot of a main-window recorder, as it arrived.
struct MainWindowCall {
    QByteArray name;
    QVariantList args;
    QThread* thread = nullptr;
    /// The slot's parameter types, one for each argument.
    QByteArrayList types;

    /// The argument at `index`; a pointer of a type Qt does not know is kept as it came.
    template <class T> T arg(int index) const {
        const QVariant value = args.value(index);
        if constexpr (std::is_pointer_v<T>) {
            if (value.userType() == QMetaType::VoidStar)
                return static_cast<T>(value.value<void*>());
        }
        return value.value<T>();
    }
    /// `name(arg, …)`: a string argument in quotes, a pointer as its type.
    QString text() const {
        QStringList parts;
        for (int i = 0; i < args.size(); ++i)
            parts << shown(args.at(i), types.value(i));
        return QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) +
               QLatin1Char(')');
    }

private:
    static QString shown(const QVariant& value, const QByteArray& type) {
        if (type.endsWith('*'))
            return QString::fromLatin1(type);
        if (value.userType() == QMetaType::QString)
            return QLatin1Char('"') + value.toString() + QLatin1Char('"');
        return value.toString();
    }
};

/// What a main-window recorder shows of itself besides its slots.
struct MainWindowFace {
    /// The class name the program may look the window up by, e.g. "WebMainWindow".
    static MainWindowFace named(const char* className) {
        MainWindowFace face;
        face.className = className;
        return face;
    }
    /// Signals the window declares, e.g. "triggerFloatBallShow(bool)": the program may connect
    /// to them, and the test sends them with `emitSignal`.
    MainWindowFace declaring(std::initializer_list<const char*> signatures) const {
        MainWindowFace face = *this;
        for (const char* signature : signatures)
            face.signalSignatures << signature;
        return face;
    }

    QByteArray className = "MainWindowCalls";
    QByteArrayList signalSignatures;
};

/// Stands where the program looks for the main window for the life of a scope, with the slots
/// it is given by signature and the typed main-window operations (`MainWindowOps`), and records
/// each call to them: name, arguments and thread. A typed operation is recorded as a slot of
/// its name and parameter types would be; the operations that only answer (the pending privacy
/// device, the page views, the tab widget) are not recorded and answer with what the test set or
/// with none.
/// `Base` is QObject (`MainWindowCalls`) or, where the program needs the window as a widget (a
/// parent for its views and dialogs, a window it shows), QWidget (`MainWindowWidget`).
template <class Base> class MainWindowCallsOn : public Base, public MainWindowOps {
public:
    using Call = MainWindowCall;

    /// With the typed operations alone.
    MainWindowCallsOn() : MainWindowCallsOn(MainWindowFace(), QList<QByteArray>()) {}
    /// `signatures` are the slots the program may call, e.g. "addDevice(DeviceContext*)".
    explicit MainWindowCallsOn(std::initializer_list<const char*> signatures)
        : MainWindowCallsOn(MainWindowFace(),
                            QList<QByteArray>(signatures.begin(), signatures.end())) {}
    explicit MainWindowCallsOn(const QList<QByteArray>& signatures)
        : MainWindowCallsOn(MainWindowFace(), signatures) {}
    MainWindowCallsOn(const MainWindowFace& face, std::initializer_list<const char*> signatures)
        : MainWindowCallsOn(face, QList<QByteArray>(signatures.begin(), signatures.end())) {}
    MainWindowCallsOn(const MainWindowFace& face, const QList<QByteArray>& signatures) {
        QMetaObjectBuilder builder;
        builder.setClassName(face.className);
        builder.setSuperClass(&Base::staticMetaObject);
        // Signals first: Qt finds a class's signals at the start of its methods.
        for (const QByteArray& signature : face.signalSignatures)
            builder.addSignal(QMetaObject::normalizedSignature(signature.constData()));
        for (const QByteArray& signature : signatures)
            builder.addSlot(QMetaObject::normalizedSignature(signature.constData()));
        m_meta = builder.toMetaObject();
        m_previous = AppHelper::instance()->mainWindow();
        AppHelper::instance()->setMainWindow(this);
    }
    /// No main window is left pointing at a recorder that is gone.
    ~MainWindowCallsOn() override {
        if (AppHelper::instance()->mainWindow() == this)
            AppHelper::instance()->setMainWindow(m_previous.data());
        std::free(m_meta);
    }
    MainWindowCallsOn(const MainWindowCallsOn&) = delete;
    MainWindowCallsOn& operator=(const MainWindowCallsOn&) = delete;

    QList<Call> calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    /// The calls of one slot, in order.
    QList<Call> calls(const char* name) const {
        QList<Call> found;
        for (const Call& call : calls())
            if (call.name == name)
                found << call;
        return found;
    }
    /// Each call as `name(arg, …)`, in order.
    QStringList texts() const {
        QStringList found;
        for (const Call& call : calls())
            found << call.text();
        return found;
    }
    int count(const char* name) const { return calls(name).size(); }
    /// The slots called, in order.
    QByteArrayList names() const {
        QByteArrayList found;
        for (const Call& call : calls())
            found << call.name;
        return found;
    }
    /// Whether a call ran on a thread other than the one this recorder lives on, cleared calls
    /// included.
    bool anyOffOwnThread() const {
        QMutexLocker lock(&m_mutex);
        return m_offOwnThread;
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }
    /// What the window does when slot `name` is called, after the call is recorded, on the
    /// caller's thread: for a program that waits on the main window's work.
    void onCall(const char* name, std::function<void(const Call&)> answer) {
        QMutexLocker lock(&m_mutex);
        m_answers.insert(QByteArray(name), std::move(answer));
    }
    /// Sends a declared signal, as the main window would: `emitSignal("name(bool)", true)`.
    template <class... Args> void emitSignal(const char* signature, const Args&... args) {
        const int index =
            m_meta->indexOfSignal(QMetaObject::normalizedSignature(signature).constData());
        if (index < m_meta->methodOffset())
            qFatal("MainWindowCalls: no declared signal %s", signature);
        void* argv[] = {nullptr, const_cast<void*>(static_cast<const void*>(&args))...};
        QMetaObject::activate(this, m_meta, index - m_meta->methodOffset(), argv);
    }

    /// The device the window waits for a privacy answer of, as `pendingPrivacyContext` answers.
    void setPendingPrivacyContext(DeviceContext* context) { m_privacyContext = context; }

    // The typed operations.
    void hidePrivacyWindow(bool close) override { typed("hidePrivacyWindow", {"bool"}, {close}); }
    void updateSoundRecording() override { typed("updateSoundRecording", {}, {}); }
    DeviceContext* pendingPrivacyContext() const override { return m_privacyContext; }
    void quitApplication(bool checked) override { typed("quitApplication", {"bool"}, {checked}); }
    void deviceAuthorized(DeviceContext* context) override {
        typed("deviceAuthorized", {"DeviceContext*"}, {pointer(context)});
    }
    void detachDevice(DeviceContext* context) override {
        typed("detachDevice", {"DeviceContext*"}, {pointer(context)});
    }
    void updateAreaLanguage() override { typed("updateAreaLanguage", {}, {}); }
    QWidget* currentPageView() const override { return nullptr; }
    void setGoogleEngine(bool on) override { typed("setGoogleEngine", {"bool"}, {on}); }
    void onOpenEverything() override { typed("onOpenEverything", {}, {}); }
    QTabWidget* webTabWidget() const override { return nullptr; }
    QString pageUrlAt(int) const override { return QString(); }
    void showFirmwareUpgrade(int flag) override { typed("showFirmwareUpgrade", {"int"}, {flag}); }
    void btnMenu_Max_clicked(bool checked) override {
        typed("btnMenu_Max_clicked", {"bool"}, {checked});
    }

    const QMetaObject* metaObject() const override { return m_meta; }
    void* qt_metacast(const char* name) override {
        if (name && std::strcmp(name, m_meta->className()) == 0)
            return this;
        return Base::qt_metacast(name);
    }
    int qt_metacall(QMetaObject::Call kind, int id, void** argv) override {
        id = Base::qt_metacall(kind, id, argv);
        if (id < 0)
            return id;
        const int own = m_meta->methodCount() - m_meta->methodOffset();
        if (id < own) {
            const QMetaMethod method = m_meta->method(m_meta->methodOffset() + id);
            if (kind == QMetaObject::InvokeMetaMethod && method.methodType() == QMetaMethod::Signal)
                QMetaObject::activate(this, m_meta, id, argv);
            else if (kind == QMetaObject::InvokeMetaMethod)
                record(method, argv);
            else if (kind == QMetaObject::RegisterMethodArgumentMetaType)
                *reinterpret_cast<int*>(argv[0]) = -1;
        }
        return id - own;
    }

private:
    /// A copy of its own: the method's names point into the built meta-object, which goes with
    /// the recorder, while a test may keep the calls it took.
    static QByteArray owned(const QByteArray& bytes) {
        return QByteArray(bytes.constData(), bytes.size());
    }

    void record(const QMetaMethod& method, void** argv) {
        Call call{owned(method.name()), {}, QThread::currentThread(), {}};
        for (const QByteArray& type : method.parameterTypes())
            call.types << owned(type);
        for (int i = 0; i < method.parameterCount(); ++i) {
            const int type = method.parameterType(i);
            if (type != QMetaType::UnknownType)
                call.args << QVariant(type, argv[i + 1]);
            else if (method.parameterTypes().at(i).endsWith('*'))
                call.args << QVariant::fromValue(*reinterpret_cast<void**>(argv[i + 1]));
            else
                call.args << QVariant();
        }
        take(call);
    }

    static QVariant pointer(const void* value) {
        return QVariant::fromValue(const_cast<void*>(value));
    }

    void typed(const char* name, const QByteArrayList& types, const QVariantList& args) {
        take(Call{QByteArray(name), args, QThread::currentThread(), types});
    }

    void take(const Call& call) {
        std::function<void(const Call&)> answer;
        {
            QMutexLocker lock(&m_mutex);
            m_offOwnThread = m_offOwnThread || call.thread != this->thread();
            m_calls << call;
            answer = m_answers.value(call.name);
        }
        if (answer)
            answer(call);
    }

    QMetaObject* m_meta = nullptr;
    QPointer<QObject> m_previous;
    DeviceContext* m_privacyContext = nullptr;
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QHash<QByteArray, std::function<void(const Call&)>> m_answers;
    bool m_offOwnThread = false;
};

/// The recorder as a plain object: for code that only calls the main window's slots.
using MainWindowCalls = MainWindowCallsOn<QObject>;
/// The recorder as a widget (the user includes <QWidget>): for code that also parents views to
/// the main window, shows it or looks at it as a widget.
using MainWindowWidget = MainWindowCallsOn<QWidget>;

} // namespace testsupport
