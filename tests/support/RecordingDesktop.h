#pragma once

#include "systems/DesktopLauncher.h"
#include "systems/KeyInjector.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QUrl>
#include <QVector>

namespace testsupport {

/// Keeps the key events it is asked to send; sends at most `limit` of each batch.
class RecordingKeyInjector : public KeyInjector {
public:
    int send(const QVector<KeyEvent>& batch) override {
        QMutexLocker lock(&m_mutex);
        const int sent = limit < 0 ? batch.size() : qMin(limit, batch.size());
        for (int i = 0; i < sent; ++i)
            events.append(batch.at(i));
        batches.append(batch);
        return sent;
    }
    unsigned long lastError() const override { return Rejected; }

    /// "+17" for a key down, "-17" for up, in hexadecimal.
    QStringList strokes() const {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        for (const KeyEvent& e : events)
            out << QString(e.down ? QStringLiteral("+%1") : QStringLiteral("-%1"))
                       .arg(e.virtualKey, 0, 16);
        return out;
    }

    QVector<KeyEvent> events;
    QVector<QVector<KeyEvent>> batches;
    int limit = -1;

private:
    mutable QMutex m_mutex;
};

/// Keeps what it is asked to start and open, answering with `works`; installs itself as the
/// program's launcher for its lifetime.
class RecordingLauncher : public DesktopLauncher {
public:
    RecordingLauncher() : m_previous(DesktopLauncher::setInstance(this)) {}
    ~RecordingLauncher() override { DesktopLauncher::setInstance(m_previous); }

    bool startDetached(const QString& program, const QStringList& arguments) override {
        QMutexLocker lock(&m_mutex);
        started << (QStringList{program} + arguments).join(QLatin1Char(' '));
        return works;
    }
    bool openUrl(const QUrl& url) override {
        QMutexLocker lock(&m_mutex);
        opened << url.toString(QUrl::FullyEncoded);
        return works;
    }
    bool lockScreen(QString* error) override {
        ++locks;
        if (!works && error)
            *error = QStringLiteral("refused");
        return works;
    }
    bool showDesktop(QString* error) override {
        ++desktops;
        if (!works && error)
            *error = QStringLiteral("refused");
        return works;
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        started.clear();
        opened.clear();
        locks = desktops = 0;
    }

    QStringList started;
    QStringList opened;
    int locks = 0;
    int desktops = 0;
    bool works = true;

private:
    QMutex m_mutex;
    DesktopLauncher* m_previous;
};

} // namespace testsupport
