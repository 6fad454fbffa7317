/*
 * Drives the screenshot actions through a test plug-in and a scripted OCR server on the loopback
 * address. Each case sets the plug-in's exit code and picture through application properties, then
 * runs a capture with start and waits for isRunning to turn false. It then checks the counted
 * plug-in starts, the recognition requests the server recorded, the translation dialog, the log or
 * the main window's calls. ExternalScreenShot::instance is shared across the whole program, so the
 * fake devices handed to it are allocated once and never freed.
 */
#include "RunEnvFixture.h"
#include "StandInCounter.h"
#include "config/Configurations.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "device/BaseSetting.h"
#include "form/dialog/TranslationDialog.h"
#include "form/screenshot/ExternalScreenShot.h"
#include "form/screenshot/Worker.h"
#include "logic/client/ServiceSettings.h"
#include "logic/client/TranslationClient.h"
#include "support/LogCapture.h"
#include "support/MainWindowCalls.h"
#include "support/RecordingHttpServer.h"
#include "support/ScriptedOcr.h"
#include "support/TestSupport.h"
#include "util/AppHelper.h"
#include "util/PluginLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <QThread>

#include <gtest/gtest.h>

namespace {

/// Keeps the texts it is asked to translate and answers nothing.
class AskedTranslator : public TranslationClient {
public:
    // Installs itself as the translation client for its lifetime, and the destructor puts the
    // previous client back.
    AskedTranslator() : m_previous(TranslationClient::setInstance(this)) {}
    ~AskedTranslator() override { TranslationClient::setInstance(m_previous); }
    // Records each request as text:from>to and never calls the completion, so no translation ever
    // arrives.
    void translate(QString text, QString from, QString to, Completion) override {
        asked << text + QLatin1Char(':') + from + QLatin1Char('>') + to;
    }
    QStringList asked;

private:
    TranslationClient* m_previous;
};

/// Threads of this process, as the kernel counts them.
int threadCount() {
    // QDir also lists the . and .. entries, so two are subtracted to leave one per thread.
    return int(QDir(QStringLiteral("/proc/self/task")).count()) - 2;
}

/// The plug-in driver with the stand-in plug-in (copied into this program's own plugins folder
/// by the first case) and the OCR service scripted on 127.0.0.1.
class ScreenshotActionsTest : public ::testing::Test {
protected:
    // Clears shared run state and gives the second device ENG recognition. Each case starts with
    // exit code 0 and no picture, and with an empty captured log so it only sees its own lines.
    void SetUp() override {
        runenvtest::resetRunEnv();
        testsupport::scriptOcrService(server);
        first.context.setting = &firstSetting;
        second.context.setting = &secondSetting;
        secondSetting.setValue(QStringLiteral("snapshot_ocrLanguage"), QStringLiteral("ENG"));
        setPlugin(0, QImage());
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override {
        AppHelper::instance()->setMainWindow(nullptr);
        runenvtest::resetRunEnv();
    }

    // The test plug-in reads its exit code and picture from these application properties and
    // counts its starts in another.
    static void setPlugin(int exitCode, const QImage& image) {
        qApp->setProperty("standin.Corvath.exitCode", exitCode);
        qApp->setProperty("standin.Corvath.image", image);
    }
    static int starts() { return qApp->property("standin.Corvath.starts").toInt(); }
    // Waits up to 10 s for a matching log line, since some messages are written after the call
    // under test returns.
    static bool logged(const QString& text) {
        return testsupport::waitUntil(
            [&] { return !testsupport::LogCapture::instance().matching(text).isEmpty(); }, 10000);
    }
    // Only requests to the general_basic path count as recognitions.
    int recognitions() const {
        int count = 0;
        for (const testhttp::RecordedRequest& r : server.requests)
            count += r.target.contains("general_basic") ? 1 : 0;
        return count;
    }
    /// Runs one capture to its end.
    static bool capture(ExternalScreenShot* shot) {
        // Returns false if the capture has not finished within waitUntil's default timeout.
        shot->start();
        return testsupport::waitUntil([shot] { return !shot->isRunning(); });
    }

    /// The program-wide object and its dialog keep the contexts they were given, so the
    /// devices live as long as the program.
    struct Devices {
        runenvtest::FakeDevice first{QStringLiteral("shot-a")};
        runenvtest::FakeDevice second{QStringLiteral("shot-b")};
        BaseSetting firstSetting;
        BaseSetting secondSetting;
    };
    // Allocated on first use and never deleted, so the contexts handed to the shared instance stay
    // valid until the program ends.
    static Devices& devices() {
        static Devices* all = new Devices;
        return *all;
    }
    runenvtest::FakeDevice& first = devices().first;
    runenvtest::FakeDevice& second = devices().second;
    BaseSetting& firstSetting = devices().firstSetting;
    BaseSetting& secondSetting = devices().secondSetting;
    testhttp::RecordingHttpServer server;
};

TEST_F(ScreenshotActionsTest, InstanceThrowsWithoutThePluginAndLoadsOnceItIsThere) {
    const QString path = PluginLoader::pluginPath(QStringLiteral("Corvath"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // With no plug-in file, instance() throws on every call, so a failed load is not remembered.
    QFile::remove(path);
    EXPECT_ANY_THROW(ExternalScreenShot::instance());
    EXPECT_ANY_THROW(ExternalScreenShot::instance());
    const QString shared =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins/libCorvath.so");
    ASSERT_TRUE(QFile::copy(shared, path)) << shared.toStdString();
    ExternalScreenShot* shot = ExternalScreenShot::instance();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(ExternalScreenShot::instance(), shot);
    // The plug-in object is created only once for all calls.
    EXPECT_EQ(standin::created("standin.Corvath"), 1);
}

TEST_F(ScreenshotActionsTest, ASecondStartWhileRunningIsIgnored) {
    ExternalScreenShot* shot = ExternalScreenShot::instance();
    shot->setContext(&first.context);
    const int before = starts();
    shot->start();
    EXPECT_TRUE(shot->isRunning());
    // This second start comes while the first is running and must not start the plug-in again. The
    // count rises by one, and a further capture makes it two.
    shot->start();
    ASSERT_TRUE(testsupport::waitUntil([shot] { return !shot->isRunning(); }));
    EXPECT_EQ(starts(), before + 1);
    ASSERT_TRUE(capture(shot));
    EXPECT_EQ(starts(), before + 2);
}

TEST_F(ScreenshotActionsTest, CodeEightRecognisesTheClipboardPictureAndTranslates) {
    AskedTranslator translator;
    ExternalScreenShot* shot = ExternalScreenShot::instance();
    // The dialog keeps the first context; the recognition language follows the latest.
    shot->setContext(&first.context);
    shot->setContext(&second.context);
    // The dialog exists once a context is given and keeps the first one. Its source key names the
    // setting that holds the recognition language.
    TranslationDialog* dialog = shot->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->context(), &first.context);
    EXPECT_EQ(dialog->sourceKey(), QStringLiteral("snapshot_ocrLanguage"));
    dialog->hide();

    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(4, 4, 30, 10, Qt::black);
    // Exit code 8 makes the capture recognise the picture the plug-in leaves and then translate
    // the result.
    setPlugin(8, picture);
    const int before = recognitions();
    ASSERT_TRUE(capture(shot));
    EXPECT_TRUE(dialog->isVisible()); // at once, before the answer
    ASSERT_TRUE(testsupport::waitUntil([&] { return recognitions() == before + 1; }, 10000));
    const testhttp::RecordedRequest* ocr = nullptr;
    for (const testhttp::RecordedRequest& r : server.requests) {
        if (r.target.contains("general_basic"))
            ocr = &r;
    }
    ASSERT_NE(ocr, nullptr);
    // The language is the second device's ENG, so recognition follows the latest context.
    EXPECT_TRUE(ocr->body.endsWith("&language_type=ENG")) << ocr->body.toStdString();
    // The first form field's value starts after a six-character prefix. Percent-decoded and then
    // base64-decoded, it must be an image the size of the capture.
    QByteArray field = ocr->body.mid(6, ocr->body.indexOf('&') - 6);
    const QImage sent =
        QImage::fromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(field)));
    EXPECT_EQ(sent.size(), picture.size());

    auto* source = dialog->findChild<QTextEdit*>(QStringLiteral("teText"));
    ASSERT_NE(source, nullptr);
    // The recognised text reaches the dialog's source box as line one,line two and is sent for
    // translation exactly once.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return source->toPlainText() == QStringLiteral("line one,line two"); }, 10000));
    ASSERT_EQ(translator.asked.size(), 1);
    EXPECT_TRUE(translator.asked[0].startsWith(QStringLiteral("line one,line two:")))
        << translator.asked[0].toStdString();
    EXPECT_FALSE(shot->isRunning());
}

TEST_F(ScreenshotActionsTest, OtherCodesOnlyEndTheCapture) {
    ExternalScreenShot* shot = ExternalScreenShot::instance();
    shot->setContext(&second.context);
    shot->dialog()->hide();
    const int before = recognitions();
    // Codes other than 8, here 0 and 3, are logged and end the capture with no request and no
    // dialog.
    setPlugin(0, QImage());
    ASSERT_TRUE(capture(shot));
    EXPECT_TRUE(logged(QStringLiteral("unkown action code: 0")));
    setPlugin(3, QImage());
    ASSERT_TRUE(capture(shot));
    EXPECT_TRUE(logged(QStringLiteral("unkown action code: 3")));
    EXPECT_FALSE(shot->dialog()->isVisible());
    EXPECT_EQ(recognitions(), before);
}

TEST_F(ScreenshotActionsTest, TwentyCapturesLeaveNoThreadBehind) {
    ExternalScreenShot* shot = ExternalScreenShot::instance();
    shot->setContext(&first.context);
    // Waits until no worker is left from earlier cases before taking the baseline.
    ASSERT_TRUE(testsupport::waitUntil([shot] { return !shot->worker(); }));
    const int baseline = threadCount();
    QVector<QPointer<Worker>> workers;
    QVector<QPointer<QThread>> threads;
    for (int i = 0; i < 20; ++i) {
        shot->start();
        // Each start makes a worker with its own thread. A QPointer turns null when its object is
        // deleted, so both can be watched after the capture.
        Worker* worker = shot->worker();
        ASSERT_NE(worker, nullptr);
        workers.append(worker);
        threads.append(worker->thread());
        ASSERT_TRUE(testsupport::waitUntil([shot] { return !shot->isRunning(); }));
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (int i = 0; i < 20; ++i) {
                if (workers[i] || threads[i])
                    return false;
            }
            return true;
        },
        10000));
    // The kernel's thread count must also fall back to the baseline.
    EXPECT_TRUE(testsupport::waitUntil([&] { return threadCount() <= baseline; }, 10000))
        << threadCount() << " threads, " << baseline << " before";
}

TEST_F(ScreenshotActionsTest, WithoutAContextNothingIsSentToOcr) {
    ExternalScreenShot::instance()->setContext(nullptr);
    // A local instance, built while the plug-in is loaded, has never had a context.
    ExternalScreenShot shot; // the plug-in is loaded; no context bound
    const int before = recognitions();
    setPlugin(8, QImage(8, 8, QImage::Format_RGB32));
    ASSERT_TRUE(capture(&shot));
    // Without a context the picture is not sent and no dialog is made.
    EXPECT_TRUE(logged(QStringLiteral("nothing is recognised")));
    EXPECT_EQ(shot.dialog(), nullptr);
    EXPECT_EQ(recognitions(), before);
}

TEST_F(ScreenshotActionsTest, KnowledgeBaseOpensThePartnerTabWithAnEncodedAddress) {
    ExternalScreenShot* shot = ExternalScreenShot::instance();
    shot->setContext(&first.context);
    testsupport::MainWindowCalls window{"changeToTheAiView(int, QString)"};
    // An empty partner host stops the call with a log line.
    Configurations::get()->appConfig.setValue(ServiceSettings::PartnerHostKey, QString());
    shot->openKnowledgeBase(QStringLiteral("http://img/a.png"));
    EXPECT_TRUE(logged(QStringLiteral("partner host not configured")));

    Configurations::get()->appConfig.setValue(ServiceSettings::PartnerHostKey,
                                              QStringLiteral("partner.example"));
    // The partner tab is matched on its URL's host, ignoring case. other.example has the partner
    // name only in its path, so index 1 is chosen.
    DeviceTab other;
    other.url = QStringLiteral("https://other.example/partner.example");
    DeviceTab partner;
    partner.url = QStringLiteral("HTTPS://Partner.Example/chat");
    first.product.tabs = {other, partner};
    shot->openKnowledgeBase(QStringLiteral("http://img/a.png?x=1&y=2#top"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.calls().size() == 1; }));
    EXPECT_EQ(window.calls().at(0).arg<int>(0), 1);
    // The image address is percent-encoded as a whole, so :, /, ?, =, & and # all become escapes.
    EXPECT_EQ(window.calls().at(0).arg<QString>(1),
              QStringLiteral("https://partner.example/application/layout/kb?image_url="
                             "http%3A%2F%2Fimg%2Fa.png%3Fx%3D1%26y%3D2%23top"));

    // With no tabs the index sent is 0.
    first.product.tabs.clear();
    shot->openKnowledgeBase(QStringLiteral("a"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.calls().size() == 2; }));
    EXPECT_EQ(window.calls().at(1).arg<int>(0), 0);

    // A main window without the slot is told in the log.
    QObject plain;
    // A plain QObject as main window lacks changeToTheAiView, so the call fails and the failure is
    // logged.
    AppHelper::instance()->setMainWindow(&plain);
    testsupport::LogCapture::instance().clear();
    shot->openKnowledgeBase(QStringLiteral("a"));
    EXPECT_TRUE(logged(QStringLiteral("cannot show the knowledge-base page")));
    Configurations::get()->appConfig.setValue(ServiceSettings::PartnerHostKey, QString());
}

TEST_F(ScreenshotActionsTest, PicturePageNeedsAMouseDevice) {
    ExternalScreenShot* shot = ExternalScreenShot::instance();
    shot->setContext(&first.context);
    // The fake devices are not mouse devices, so both the member and the static form only write
    // the log line.
    shot->openPicturePage(QStringLiteral("http://img/a.png"));
    EXPECT_TRUE(logged(QStringLiteral("no mouse device to show the picture page")));
    testsupport::LogCapture::instance().clear();
    ExternalScreenShot::openCurrentDevicePicturePage(QStringLiteral("http://img/a.png"));
    EXPECT_TRUE(logged(QStringLiteral("no mouse device to show the picture page")));
}

} // namespace
