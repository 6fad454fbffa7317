#pragma once

#include "util/AppHelper.h"

#include <QtCore/private/qmetaobjectbuilder_p.h>

#include <QByteArray>
#include <QByteArrayList>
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
#include <initializer_list>
#include <type_traits>

namespace testsupport {

/// Stands where the program looks for the main window for the life of a scope, with the slots
/// it is given by signature, and records each call to them: name, arguments and thread.
class MainWindowCalls : public QObject {
public:
    /// One slot call as it arrived.
    struct Call {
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

    /// `signatures` are the slots the program may call, e.g. "addDevice(DeviceContext*)".
    explicit MainWindowCalls(std::initializer_list<const char*> signatures)
        : MainWindowCalls(QList<QByteArray>(signatures.begin(), signatures.end())) {}
    explicit MainWindowCalls(const QList<QByteArray>& signatures) {
        QMetaObjectBuilder builder;
        builder.setClassName("MainWindowCalls");
        builder.setSuperClass(&QObject::staticMetaObject);
        for (const QByteArray& signature : signatures)
            builder.addSlot(QMetaObject::normalizedSignature(signature.constData()));
        m_meta = builder.toMetaObject();
        m_previous = AppHelper::instance()->mainWindow();
        AppHelper::instance()->setMainWindow(this);
    }
    /// No main window is left pointing at a recorder that is gone.
    ~MainWindowCalls() override {
        if (AppHelper::instance()->mainWindow() == this)
            AppHelper::instance()->setMainWindow(m_previous.data());
        std::free(m_meta);
    }
    MainWindowCalls(const MainWindowCalls&) = delete;
    MainWindowCalls& operator=(const MainWindowCalls&) = delete;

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

    const QMetaObject* metaObject() const override { return m_meta; }
    void* qt_metacast(const char* name) override {
        if (name && std::strcmp(name, "MainWindowCalls") == 0)
            return this;
        return QObject::qt_metacast(name);
    }
    int qt_metacall(QMetaObject::Call kind, int id, void** argv) override {
        id = QObject::qt_metacall(kind, id, argv);
        if (id < 0)
            return id;
        const int own = m_meta->methodCount() - m_meta->methodOffset();
        if (id < own) {
            if (kind == QMetaObject::InvokeMetaMethod)
                record(m_meta->method(m_meta->methodOffset() + id), argv);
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
        QMutexLocker lock(&m_mutex);
        m_offOwnThread = m_offOwnThread || call.thread != thread();
        m_calls << call;
    }

    QMetaObject* m_meta = nullptr;
    QPointer<QObject> m_previous;
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    bool m_offOwnThread = false;
};

} // namespace testsupport
