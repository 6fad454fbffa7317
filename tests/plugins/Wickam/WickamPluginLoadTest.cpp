/*
 * Loads the built Wickam plug-in with QPluginLoader and checks its casts, its speed run against a
 * local speech service, and that each dialog it shows forwards switchProxy to the plug-in.
 */
#include "SpeechServiceFixture.h"
#include "support/TestSupport.h"

#include "ProxyTestInterface.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using wickamtest::SpeechServiceFixture;

namespace {

QString engineText(const QString& url) {
    // One engine with no language list, pointing at the given url.
    const QJsonObject engine{{"url", url}, {"appId", "app1"}, {"appKey", "k"}, {"type", 0}};
    return QString::fromUtf8(QJsonDocument(QJsonArray{engine}).toJson());
}

TEST(WickamPluginTest, LoadedPluginCastsByIdAndNamesAndReportsTheSecondRunOnly) {
    QPluginLoader loader(QStringLiteral(WICKAM_PLUGIN_FILE));
    QObject* instance = loader.instance();
    ASSERT_TRUE(instance) << loader.errorString().toStdString();
    for (const char* name :
         {"com.kvel.pelorin.plugins.proxytest", "Wickam", "ProxyTestInterface", "QObject"})
        EXPECT_EQ(instance->qt_metacast(name), static_cast<void*>(instance)) << name;
    EXPECT_EQ(instance->qt_metacast("Foo"), nullptr);
    auto* plugin = qobject_cast<ProxyTestInterface*>(instance);
    ASSERT_TRUE(plugin);

    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    plugin->setEngineConfigs(engineText(service.url("/v1/aiui")));
    plugin->setProxyList("");
    QList<QMap<QString, qint64>> reports;
    QObject::connect(plugin, &ProxyTestInterface::speedTestFinished,
                     [&](QMap<QString, qint64>& map) { reports << map; });
    plugin->testProxySpeed();
    // Two runs back to back: the wait plus 600 ms leaves room for a second report, yet only one
    // must come.
    plugin->testProxySpeed();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reports.isEmpty(); }));
    QTest::qWait(600);
    ASSERT_EQ(reports.size(), 1);
    // The empty list is tested as one direct entry, keyed by the empty string.
    EXPECT_EQ(reports[0].keys(), QStringList({""}));

    QSignalSpy switched(plugin, &ProxyTestInterface::switchProxy);
    plugin->setProxyList("p1;");
    plugin->showTestDialog();
    plugin->showTestDialog();
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != "TesterProxyDialog")
            continue;
        ++dialogs;
        // Each dialog's switchProxy is invoked by name; both calls reach the plug-in's own signal.
        QMetaObject::invokeMethod(widget, "switchProxy", Q_ARG(QString, "p1"));
        widget->deleteLater();
    }
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(switched.size(), 2);
}

} // namespace
