// The caret locator against an accessibility bus of the test's own (a private message bus on
// a Unix socket) where the registry's name and the focused application are one peer that takes
// every question and never answers: the GUI thread must go on at its pace meanwhile.
#include "form/floating/AtspiCaretLocator.h"

// GLib's headers use the word that Qt defines as a keyword: they come first.
#undef signals
#include <gio/gio.h>

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

/// Swallows every method call it is sent: no reply, no error.
GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        ++*static_cast<std::atomic<int>*>(data);
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

class SilentBus {
public:
    SilentBus() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath()});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        GError* error = nullptr;
        peer = g_dbus_connection_new_for_address_sync(
            address.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error) {
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(peer, &swallow, &questions, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.a11y.atspi.Registry", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
    }
    ~SilentBus() {
        if (peer) {
            g_dbus_connection_close_sync(peer, nullptr, nullptr);
            g_object_unref(peer);
        }
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    bool ready() const { return peer != nullptr; }
    /// Announces that a text object of the peer took the focus.
    void focus() {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_dbus_connection_emit_signal(
            peer, nullptr, "/org/a11y/atspi/accessible/1", "org.a11y.atspi.Event.Object",
            "StateChanged",
            g_variant_new("(siiva{sv})", "focused", 1, 0, g_variant_new_int32(0), &properties),
            nullptr);
        g_dbus_connection_flush_sync(peer, nullptr, nullptr);
    }

    QProcess daemon;
    QString address;
    GDBusConnection* peer = nullptr;
    std::atomic<int> questions{0};
};

TEST(AtspiCaretLocatorTest, APeerThatNeverAnswersDoesNotHoldUpTheGuiThread) {
    SilentBus bus;
    ASSERT_TRUE(bus.ready()) << "a private message bus with the silent peer";
    qputenv("AT_SPI_BUS_ADDRESS", bus.address.toUtf8());

    AtspiCaretLocator locator;
    QElapsedTimer clock;
    qint64 longestStall = 0;
    qint64 longestCall = 0;
    qint64 last = 0;
    int asked = 0;
    // The hint's 200 ms timer, faster: every question would wait the bus time-out.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 before = clock.elapsed();
        EXPECT_EQ(locator.caretPoint(), std::nullopt);
        longestCall = qMax(longestCall, clock.elapsed() - before);
        ++asked;
        if (asked == 3)
            bus.focus();
    });
    // The event loop's pace, seen from a timer that wants to run every 10 ms.
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = qMax(longestStall, now - last);
        last = now;
    });
    clock.start();
    ticks.start(50);
    pace.start(10);
    bool over = false;
    QTimer::singleShot(3000, [&over] { over = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return over; }, 20000));
    ticks.stop();
    pace.stop();
    EXPECT_GT(bus.questions, 0) << "the locator asked the silent peer";
    EXPECT_GE(asked, 20);
    // Generous bounds (a loaded machine delays timers too): one unanswered question waits
    // 150 ms, and a locator that asked on this thread waited that at every call.
    EXPECT_LT(longestCall, 100) << "a call took " << longestCall << " ms";
    EXPECT_LT(longestStall, 1000) << "the GUI thread stalled for " << longestStall << " ms";
}

} // namespace
