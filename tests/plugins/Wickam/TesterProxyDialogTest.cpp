/*
 * Tests of the proxy test dialog and the file recorder. Engines and proxies go into the TestConfig
 * singleton before a dialog is built, and a local SpeechServiceFixture stands in for the speech
 * service. Boxes swaps the dialog's message-box hook for one that collects "title:text" strings.
 * Widgets are driven through their public members, and results are polled with waitUntil or the
 * fixture's waitFor.
 */
#include "SpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "FileAudioInput.h"
#include "FileDataCallback.h"
#include "FileDataRecorder.h"
#include "TestConfig.h"
#include "TesterProxyDialog.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::LogCapture;
using wickamtest::SpeechServiceFixture;

namespace {

// One engine entry with a single language; desc repeats appId and appKey is fixed, so only url,
// appId, language and type vary between tests.
QJsonObject engine(const QString& url, const char* appId, const char* lang, int type = 0) {
    return QJsonObject{
        {"url", url},    {"appId", appId},
        {"appKey", "k"}, {"desc", appId},
        {"type", type},  {"lang", QJsonArray{QJsonObject{{"desc", lang}, {"param", "main"}}}}};
}

// The dialog reads this when it is built; a later call does not change an existing dialog.
void setEngines(const QJsonArray& engines) {
    TestConfig::instance()->setEngineConfigs(QString::fromUtf8(QJsonDocument(engines).toJson()));
}

quint16 closedPort() {
    // The probe's port is free when chosen, and nothing listens on it once the probe is destroyed
    // on return, so connecting to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Boxes {
    QStringList texts;
    Boxes() {
        // The hook captures this, so a Boxes must live as long as the dialog that may show a box.
        TesterProxyDialog::messageBox() = [this](QMessageBox::Icon, const QString& title,
                                                 const QString& text) {
            texts << title + ":" + text;
        };
    }
};

TEST(TesterProxyDialogTest, ProxyChoicesShowTheDirectEntryAndSwitchEmitsItsText) {
    Boxes boxes;
    setEngines({});
    TestConfig::instance()->setProxyList({"p1", ""});
    TesterProxyDialog dialog;
    ASSERT_EQ(dialog.cbProxyList->count(), 2);
    EXPECT_EQ(dialog.cbProxyList->itemText(0), "p1");
    // The empty proxy entry is shown as the direct-connection label in both combo boxes.
    EXPECT_EQ(dialog.cbProxyList->itemText(1), "直连");
    EXPECT_EQ(dialog.cbProxy->itemText(1), "直连");
    EXPECT_EQ(dialog.windowTitle(), "代理连接测试");
    QSignalSpy switched(&dialog, &TesterProxyDialog::switchProxy);
    dialog.cbProxyList->setCurrentIndex(1);
    dialog.pbChooseProxy->click();
    ASSERT_EQ(switched.size(), 1);
    // The signal carries the stored entry, which is empty, not its label.
    EXPECT_EQ(switched[0][0].toString(), QString());
    EXPECT_EQ(boxes.texts, QStringList({"Info:代理切换成功"}));
}

TEST(TesterProxyDialogTest, AutomaticRunFillsTheTableInKeyOrder) {
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    setEngines({engine(service.url("/v1/aiui"), "a1", "中文")});
    // A port with no listener, so this proxy fails and its time cell reads "NaN".
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    TestConfig::instance()->setProxyList({refused, ""});
    TesterProxyDialog dialog;
    dialog.pbStartTest->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog.tbwResult->rowCount() == 2; }, 30000));
    EXPECT_EQ(dialog.tbwResult->item(0, 0)->text(), "Direct connection");
    bool number = false;
    dialog.tbwResult->item(0, 1)->text().toLongLong(&number);
    EXPECT_TRUE(number);
    EXPECT_EQ(dialog.tbwResult->item(1, 0)->text(), refused);
    EXPECT_EQ(dialog.tbwResult->item(1, 1)->text(), "NaN");
    EXPECT_TRUE(dialog.pteLog->toPlainText().contains("测试结束"));
    // Again: an empty table, every entry covered once more.
    dialog.pbStartTest->click();
    // Starting again clears the table before any new result arrives.
    EXPECT_EQ(dialog.tbwResult->rowCount(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog.tbwResult->rowCount() == 2; }, 30000));
}

TEST(TesterProxyDialogTest, SecondEngineListsOnlyItsLanguages) {
    setEngines({engine("ws://127.0.0.1:1/a", "a1", "中文"),
                engine("ws://127.0.0.1:1/b", "b2", "English")});
    TestConfig::instance()->setProxyList({""});
    TesterProxyDialog dialog;
    // Only the first engine's languages are listed until another engine is chosen.
    ASSERT_EQ(dialog.cbAsrEngineType->count(), 2);
    EXPECT_EQ(dialog.cbAsrLang->count(), 1);
    EXPECT_EQ(dialog.cbAsrLang->itemText(0), "中文");
    dialog.cbAsrEngineType->setCurrentIndex(1);
    ASSERT_EQ(dialog.cbAsrLang->count(), 1);
    EXPECT_EQ(dialog.cbAsrLang->itemText(0), "English");
}

TEST(TesterProxyDialogTest, TheDialogKeepsItsEnginesWhenTheConfigurationIsReplaced) {
    Boxes boxes;
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    setEngines({engine("ws://127.0.0.1:1/a", "a1", "中文"),
                engine(service.url("/v1/aiui"), "b2", "English")});
    TestConfig::instance()->setProxyList({""});
    TesterProxyDialog dialog;
    // The program's own speed run hands over its one engine meanwhile.
    setEngines({engine("ws://127.0.0.1:1/bg", "bg", "背景")});

    // Index 1 still means the service-backed engine from the dialog's own copy, not the
    // replacement's single engine.
    dialog.cbAsrEngineType->setCurrentIndex(1);
    ASSERT_EQ(dialog.cbAsrLang->count(), 1);
    EXPECT_EQ(dialog.cbAsrLang->itemText(0), "English");

    QTemporaryDir dir;
    const QString path = dir.filePath("en.pcm");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Exactly one 3036-byte chunk, so the service gets that chunk and the end marker: two frames.
    file.write(QByteArray(3036, 'p'));
    file.close();
    dialog.lePCMFile->setText(path);
    dialog.pbStartManualTest->click();
    // Frames reaching this service show the dialog used the second engine's url.
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 2; }));
    EXPECT_EQ(service.frames()[0].bytes.size(), 3036);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

TEST(TesterProxyDialogTest, ManualRunFeedsTheFileThenStops) {
    Boxes boxes;
    SpeechServiceFixture service;
    ASSERT_TRUE(service.start());
    setEngines({engine(service.url("/v1/aiui"), "a1", "中文")});
    TestConfig::instance()->setProxyList({""});
    QTemporaryDir dir;
    const QString path = dir.filePath("zh.pcm");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 6072 bytes are two 3036-byte chunks, giving three frames with "--end--" last.
    file.write(QByteArray(6072, 'p'));
    file.close();
    TesterProxyDialog dialog;
    dialog.lePCMFile->setText(path);
    LogCapture log;
    dialog.pbStartManualTest->click();
    ASSERT_TRUE(service.waitFor([&] { return service.frames().size() == 3; }));
    const auto frames = service.frames();
    EXPECT_EQ(frames[0].bytes.size(), 3036);
    EXPECT_EQ(frames[1].bytes.size(), 3036);
    EXPECT_EQ(frames[2].bytes, "--end--");
    // The log shows the feed reached the file's end and the engine was then stopped.
    EXPECT_TRUE(log.contains("file read end."));
    EXPECT_TRUE(log.contains("stop engine"));
    EXPECT_TRUE(boxes.texts.isEmpty());

    dialog.lePCMFile->setText(dir.filePath("missing.pcm"));
    dialog.pbStartManualTest->click();
    // A missing file gives an error box naming its path.
    EXPECT_EQ(boxes.texts.value(0), "Error:File not found: " + dir.filePath("missing.pcm"));
}

TEST(TesterProxyDialogTest, ConnectionErrorGivesOneBoxAndStopsTheFeed) {
    Boxes boxes;
    setEngines(
        {engine(QStringLiteral("ws://127.0.0.1:%1/v1/aiui").arg(closedPort()), "a1", "中文")});
    TestConfig::instance()->setProxyList({""});
    QTemporaryDir dir;
    const QString path = dir.filePath("zh.pcm");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(30360, 'p'));
    file.close();
    TesterProxyDialog dialog;
    dialog.lePCMFile->setText(path);
    LogCapture log;
    dialog.pbStartManualTest->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !boxes.texts.isEmpty(); }));
    // The file's whole feed time (ten chunks and its end, 100 ms apart): no second box comes,
    // and the feed does not reach the file's end.
    QTest::qWait(1200);
    EXPECT_EQ(boxes.texts, QStringList({"Error:Fail to connect ASR engine"}));
    EXPECT_FALSE(log.contains("file read end."));

    // Type 5 makes engine creation fail; the first box is still recorded, so this error is the
    // second.
    setEngines({engine("ws://127.0.0.1:1/v1/aiui", "b1", "中文", 5)});
    TesterProxyDialog unbuildable;
    unbuildable.lePCMFile->setText(path);
    unbuildable.pbStartManualTest->click();
    EXPECT_EQ(boxes.texts.value(1), "Error:Fail to create ASR engine");
}

// Collects each chunk the recorder delivers, with the milliseconds since clock was started.
struct Chunks : FileDataCallback {
    QList<QByteArray> chunks;
    QList<qint64> at;
    QElapsedTimer clock;
    void onData(QByteArray& data) override {
        chunks << data;
        at << clock.elapsed();
    }
};

TEST(TesterProxyDialogTest, FileRecorderPlaysKilobyteChunksEightyMillisecondsApart) {
    QTemporaryDir dir;
    const struct {
        int size;
        QList<int> chunks;
    } cases[] = {{2500, {1024, 1024, 452}}, {0, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = dir.filePath(QString::number(c.size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(c.size, 'x'));
        file.close();
        FileDataRecorder recorder;
        recorder.setFileName(path);
        recorder.init();
        Chunks sink;
        recorder.setCallback(&sink);
        // The spies are made before start, so the first state change is not missed.
        QSignalSpy states(recorder.audioInput(), &FileAudioInput::stateChanged);
        QSignalSpy notifies(recorder.audioInput(), &FileAudioInput::notify);
        sink.clock.start();
        recorder.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return sink.chunks.size() == c.chunks.size(); }));
        // A further 250 ms, about three timer periods, lets any extra chunk, notify or state
        // change show up before counting.
        QTest::qWait(250);
        QList<int> sizes;
        for (const QByteArray& chunk : sink.chunks)
            sizes << chunk.size();
        EXPECT_EQ(sizes, c.chunks);
        // Paced as a microphone would be: chunk i comes with tick i + 1 of the 80 ms timer, so
        // no sooner than that many periods after the start (less the 5 % a coarse timer may fire
        // early). Measured from the start, not between chunks: a late tick on a loaded machine
        // is followed by one on schedule, a short gap that is no fault.
        for (int i = 0; i < sink.at.size(); ++i)
            EXPECT_GE(sink.at[i], (i + 1) * 70) << "chunk " << i;
        EXPECT_EQ(notifies.size(), c.chunks.size()) << "no notify after the end";
        // One Active change at the start and one Idle change when the data runs out.
        ASSERT_EQ(states.size(), 2);
        EXPECT_EQ(states[0][0].value<QAudio::State>(), QAudio::ActiveState);
        EXPECT_EQ(states[1][0].value<QAudio::State>(), QAudio::IdleState);
    }
    FileDataRecorder recorder;
    recorder.setFileName(dir.filePath("2500"));
    recorder.init();
    QSignalSpy states(recorder.audioInput(), &FileAudioInput::stateChanged);
    recorder.start();
    // Stopping before the data runs out ends in Stopped, not Idle.
    recorder.stop();
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[1][0].value<QAudio::State>(), QAudio::StoppedState);
}

} // namespace
