/*
 * Runs two kinds of test in one dialog whose widgets setupUi builds in code. The automatic tab
 * goes through the proxy list one entry at a time. startNextTest makes an engine and starts a 10 s
 * limit; the connected, error or disconnected signals, or the limit, record a time or -1 in
 * m_results keyed by proxy. nextTest then either waits 500 ms before the next entry or fills the
 * result table. The manual tab builds an engine from the chosen record, language and proxy, and a
 * 100 ms timer feeds it a PCM file in chunks while final results are appended to the text box.
 */
#include "TesterProxyDialog.h"

#include "DebugStream.h"
#include "ProxyAttempt.h"
#include "TestConfig.h"
#include "engine/EngineHelper.h"

#include "QsLog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Translates in the dialog's own context, so its source texts are looked up under
// "TesterProxyDialog".
QString tr2(const char* text) {
    return QCoreApplication::translate("TesterProxyDialog", text);
}

// Creates a widget owned by the parent with a fixed geometry. The object name is what
// connectSlotsByName matches against the on_<name>_<signal> slots.
template <typename W> W* place(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The empty entry gets a translated direct-connection label as its text. The item data keeps the
// raw entry, empty included, so readers of currentData get the proxy itself.
void fillProxies(QComboBox* box, const QStringList& proxies) {
    for (const QString& proxy : proxies)
        box->addItem(proxy.isEmpty() ? tr2("直连") : proxy, proxy);
}

// The time one automatic attempt may take before onAttemptLimit records -1 and moves on.
constexpr int kAttemptLimitMs = 10000;
// Bytes sent per feed tick; with the 100 ms feed interval this is 30,360 bytes a second.
constexpr int kChunkBytes = 3036;

} // namespace

// Returning the stored callable by reference lets callers replace it, and every later messageBox()
// call then uses the replacement. The default shows a modal box with one OK button and enlarges it
// only for the engine-creation failure text.
TesterProxyDialog::MessageBox& TesterProxyDialog::messageBox() {
    static MessageBox box = [](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox message(icon, title, text, QMessageBox::Ok);
        if (text == QLatin1String("Fail to create ASR engine")) {
            message.setMinimumWidth(400);
            message.setMinimumHeight(200);
        }
        message.exec();
    };
    return box;
}

// Uses the same replaceable arrangement for the file dialog. The default returns the chosen path,
// or an empty string when the user cancels.
TesterProxyDialog::FileChooser& TesterProxyDialog::fileChooser() {
    static FileChooser chooser = [](const QString& caption, const QString& dir,
                                    const QString& filter) {
        return QFileDialog::getOpenFileName(nullptr, caption, dir, filter);
    };
    return chooser;
}

void TesterProxyDialog::setupUi() {
    setObjectName(QStringLiteral("TesterProxyDialog"));
    resize(817, 630);
    tabWidget = place<QTabWidget>(this, "tabWidget", 10, 20, 801, 551);
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab"));
    pbStartTest = place<QPushButton>(tab, "pbStartTest", 10, 10, 201, 31);
    progressBar = place<QProgressBar>(tab, "progressBar", 10, 60, 771, 23);
    progressBar->setValue(0);
    pteLog = place<QPlainTextEdit>(tab, "pteLog", 10, 100, 771, 151);
    auto* label6 = place<QLabel>(tab, "label_6", 10, 260, 53, 15);
    tbwResult = place<QTableWidget>(tab, "tbwResult", 10, 290, 771, 221);
    tabWidget->addTab(tab, tr2("自动测试"));
    auto* tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("tab_2"));
    auto* label = place<QLabel>(tab2, "label", 30, 34, 53, 21);
    lePCMFile = place<QLineEdit>(tab2, "lePCMFile", 100, 30, 591, 31);
    pushButton = place<QPushButton>(tab2, "pushButton", 700, 30, 31, 31);
    auto* label2 = place<QLabel>(tab2, "label_2", 30, 70, 53, 30);
    cbAsrEngineType = place<QComboBox>(tab2, "cbAsrEngineType", 100, 70, 591, 31);
    auto* label3 = place<QLabel>(tab2, "label_3", 30, 110, 53, 30);
    cbAsrLang = place<QComboBox>(tab2, "cbAsrLang", 100, 110, 591, 31);
    auto* label4 = place<QLabel>(tab2, "label_4", 30, 150, 71, 30);
    cbProxy = place<QComboBox>(tab2, "cbProxy", 100, 150, 491, 31);
    pbStartManualTest = place<QPushButton>(tab2, "pbStartManualTest", 614, 152, 80, 31);
    auto* label5 = place<QLabel>(tab2, "label_5", 30, 190, 71, 30);
    pteAsrContent = place<QPlainTextEdit>(tab2, "pteAsrContent", 30, 220, 731, 291);
    tabWidget->addTab(tab2, tr2("手动测试"));
    cbProxyList = place<QComboBox>(this, "cbProxyList", 30, 580, 441, 31);
    pbChooseProxy = place<QPushButton>(this, "pbChooseProxy", 480, 580, 121, 31);

    setWindowTitle(tr2("代理连接测试"));
    pbStartTest->setText(tr2("开始测试"));
    label6->setText(tr2("测试结果"));
    label->setText(tr2("音频文件"));
    pushButton->setText(QStringLiteral("..."));
    label2->setText(tr2("识别引擎"));
    label3->setText(tr2("识别语言"));
    label4->setText(tr2("代理服务器"));
    pbStartManualTest->setText(tr2("开始测试"));
    label5->setText(tr2("识别文本"));
    pbChooseProxy->setText(tr2("切换代理服务器"));
    tabWidget->setCurrentIndex(0);
    // This runs last, once every named child exists. It wires the click and index-change signals
    // to the on_ slots by name, so renaming a widget or a slot silently drops its connection.
    QMetaObject::connectSlotsByName(this);
}

// The engine and language records are copied once here, so later configuration changes do not
// reach this dialog. The proxy list, by contrast, is read again at each automatic step.
TesterProxyDialog::TesterProxyDialog(QWidget* parent)
    : QDialog(parent), m_engines(TestConfig::instance()->engineConfigList()),
      m_languages(TestConfig::instance()->languageConfigs()) {
    setupUi();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The log stream needs pteLog, so it can only be made after setupUi.
    m_log = std::make_unique<DebugStream>(pteLog);
    pteLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QStringList proxies = TestConfig::instance()->proxyList();
    // The bar has one step per proxy entry; startNextTest sets the index plus one as its value.
    progressBar->setRange(0, proxies.size());
    fillProxies(cbProxyList, proxies);
    lePCMFile->setText(QCoreApplication::applicationDirPath() + QStringLiteral("/testdata/zh.pcm"));
    // Adding the first item to the empty combo makes it current and emits currentIndexChanged.
    // Through the by-name slot this fills cbAsrLang; m_languages is already set by the initializer
    // list.
    for (const TestEngineConfig& engine : qAsConst(m_engines))
        cbAsrEngineType->addItem(engine.desc, engine.appId);
    fillProxies(cbProxy, proxies);

    // The limit is single-shot: one limit per attempt, restarted by each startNextTest and stopped
    // on connection, on disconnection or by a new run.
    m_limit.setSingleShot(true);
    m_limit.setInterval(kAttemptLimitMs);
    connect(&m_limit, &QTimer::timeout, this, &TesterProxyDialog::onAttemptLimit);
    // The pause between entries is also single-shot, so one nextTest leads to exactly one
    // startNextTest.
    m_pause.setSingleShot(true);
    m_pause.setInterval(500);
    connect(&m_pause, &QTimer::timeout, this, &TesterProxyDialog::startNextTest);
    // The feed timer repeats: each tick sends one chunk until the file ends.
    m_feedTimer.setInterval(100);
    connect(&m_feedTimer, &QTimer::timeout, this, &TesterProxyDialog::feed);
}

// The feed stops first so no tick reaches a destroyed engine. Each engine is disconnected before
// it is destroyed, so nothing it emits then reaches the dialog's handlers.
TesterProxyDialog::~TesterProxyDialog() {
    endFeed();
    dropAutoEngine();
    if (m_manualEngine) {
        disconnect(m_manualEngine.get(), nullptr, this, nullptr);
        m_manualEngine.reset();
    }
}

void TesterProxyDialog::dropAutoEngine() {
    if (!m_autoEngine)
        return;
    // Disconnecting before reset keeps signals emitted while the engine is destroyed from calling
    // onAsrServerDisconnected, which would advance m_index a second time.
    disconnect(m_autoEngine.get(), nullptr, this, nullptr);
    m_autoEngine.reset();
}

void TesterProxyDialog::on_pbStartTest_clicked() {
    // A click during a run starts it again: the pending step and its engine go.
    m_pause.stop();
    m_limit.stop();
    // nextTest only appends rows, so results and rows are cleared to leave the new run's table
    // with its own rows only.
    m_results.clear();
    tbwResult->clearContents();
    tbwResult->setRowCount(0);
    m_index = 0;
    startNextTest();
}

void TesterProxyDialog::startNextTest() {
    // The previous entry's engine goes first, with its signals cut off before it is destroyed.
    dropAutoEngine();
    progressBar->setValue(m_index + 1);
    const QStringList proxies = TestConfig::instance()->proxyList();
    // With an empty proxy list the run ends here at once, with no log line and no table.
    if (m_index >= proxies.size())
        return;
    m_timer = std::make_unique<QElapsedTimer>();
    const QString proxy = proxies.at(m_index);
    m_autoEngine.reset(ProxyAttempt::createEngine(proxy));
    // When no engine exists for the first record's type, the entry counts as failed. The run goes
    // on through nextTest without a limit being started.
    if (!m_autoEngine) {
        m_results.insert(proxy, -1);
        nextTest();
        return;
    }
    if (!proxy.isEmpty())
        *m_log << tr2("开始通过代理服务器:") << proxy << tr2("连接讯飞AIUI速度测试 ...\n");
    else
        *m_log << tr2("开始直连讯飞AIUI速度测试 ...\n");
    connect(m_autoEngine.get(), &IEngine::connected, this,
            &TesterProxyDialog::onAsrServerConnected);
    connect(m_autoEngine.get(), &IEngine::error, this, &TesterProxyDialog::onAsrServerConnectError);
    connect(m_autoEngine.get(), &IEngine::disconnected, this,
            &TesterProxyDialog::onAsrServerDisconnected);
    // The limit and the clock start just before the engine, so the recorded time runs from the
    // engine's start to its connected signal.
    m_limit.start();
    m_timer->start();
    m_autoEngine->start();
}

void TesterProxyDialog::onAsrServerConnected() {
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerConnected";
    // Stopping the limit keeps a late timeout from overwriting the measured time with -1.
    m_limit.stop();
    const QString proxy = m_autoEngine->proxy;
    const QString ms = QString::number(m_timer->elapsed());
    if (!proxy.isEmpty())
        *m_log << tr2("通过代理服务器:") << proxy << tr2(" 连接 AIUI 服务器成功，用时：") << ms
               << QStringLiteral(" ms \n");
    else
        *m_log << tr2("直连 AIUI 服务器成功，用时：") << ms << QStringLiteral(" ms \n");
    m_results.insert(proxy, m_timer->elapsed());
    // Closing ends the attempt, but the next entry follows only when the disconnected signal
    // reaches onAsrServerDisconnected.
    m_autoEngine->close();
}

void TesterProxyDialog::onAsrServerConnectError(QString, QString) {
    const QString proxy = m_autoEngine->proxy;
    if (!proxy.isEmpty())
        *m_log << tr2("通过代理服务器:") << proxy << tr2(" 连接 AIUI 服务器失败\n");
    else
        *m_log << tr2("直连 AIUI 服务器失败\n");
    // This records a failure but does not advance. The run moves on when disconnected arrives or
    // when the still-running limit fires, and a later connected signal would overwrite the -1 with
    // a time.
    m_results.insert(proxy, -1);
}

void TesterProxyDialog::onAttemptLimit() {
    // Without an engine no attempt is running, so nothing is recorded.
    if (!m_autoEngine)
        return;
    m_results.insert(m_autoEngine->proxy, -1);
    // The engine's signals to the dialog are cut first, so the socket's own later disconnection
    // cannot call onAsrServerDisconnected again. The direct call below advances the run exactly
    // once.
    ProxyAttempt::abort(m_autoEngine.get(), this);
    onAsrServerDisconnected();
}

void TesterProxyDialog::onAsrServerDisconnected() {
    QLOG_DEBUG() << "TesterProxyDialog::onAsrServerDisconnected";
    // Stopping the limit here keeps it from firing during the pause before the next attempt.
    m_limit.stop();
    *m_log << tr2("断开与 AIUI 服务器连接！\n");
    nextTest();
}

void TesterProxyDialog::nextTest() {
    ++m_index;
    // The list is read again, so its current size decides whether another entry follows.
    if (m_index < TestConfig::instance()->proxyList().size()) {
        m_pause.start();
        return;
    }
    *m_log << tr2("测试结束\n");
    // The table is set up only at the end. QMap iterates by key, so the direct connection, with
    // its empty key, comes first. A proxy listed twice shows once, with the later attempt's
    // result.
    tbwResult->setColumnCount(2);
    tbwResult->setHorizontalHeaderLabels(
        {QStringLiteral("Proxy Server"), QStringLiteral("Connection Time")});
    tbwResult->setColumnWidth(0, 200);
    tbwResult->setColumnWidth(1, 200);
    for (auto it = m_results.begin(); it != m_results.end(); ++it) {
        const int row = tbwResult->rowCount();
        tbwResult->insertRow(row);
        tbwResult->setItem(row, 0,
                           new QTableWidgetItem(it.key().isEmpty()
                                                    ? QStringLiteral("Direct connection")
                                                    : it.key()));
        // A -1, from failure, timeout or a missing engine, shows as NaN; any other value shows the
        // milliseconds.
        tbwResult->setItem(row, 1,
                           new QTableWidgetItem(it.value() == -1 ? QStringLiteral("NaN")
                                                                 : QString::number(it.value())));
    }
}

void TesterProxyDialog::on_pushButton_clicked() {
    const QString file =
        fileChooser()(QStringLiteral("Select PCM File"),
                      QCoreApplication::applicationDirPath() + QStringLiteral("/testdata/"),
                      QStringLiteral("PCM Files (*.pcm)"));
    // Cancelling returns an empty path, which leaves the current file in place.
    if (!file.isEmpty())
        lePCMFile->setText(file);
}

void TesterProxyDialog::on_cbAsrEngineType_currentIndexChanged(int index) {
    cbAsrLang->clear();
    // Languages are matched by the appId stored as the engine item's data. An index with no item
    // yields an empty appId, which matches only languages whose appId is empty.
    const QString appId = cbAsrEngineType->itemData(index).toString();
    for (const TestLanguageConfig& lang : qAsConst(m_languages)) {
        QLOG_DEBUG() << lang.appId;
        if (lang.appId == appId)
            cbAsrLang->addItem(lang.desc, lang.param);
    }
}

// With no feed running, this only stops the idle timer. Resetting m_file is what makes feed and
// the error handler stop acting.
void TesterProxyDialog::endFeed() {
    m_feedTimer.stop();
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

void TesterProxyDialog::on_pbStartManualTest_clicked() {
    pteAsrContent->clear();
    const QString path = lePCMFile->text();
    // Both checks end the test before anything running is touched, so a bad path leaves an earlier
    // feed going.
    if (!QFile::exists(path)) {
        messageBox()(QMessageBox::Critical, QStringLiteral("Error"),
                     QStringLiteral("File not found: ") + path);
        return;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        messageBox()(QMessageBox::Critical, QStringLiteral("Error"),
                     QStringLiteral("Fail to open file ") + path);
        return;
    }
    // A test started during another ends the earlier feed first.
    endFeed();
    QLOG_DEBUG() << "File size : " << QString::number(file->size());
    // An appId found in no record gives the empty record, and the engine is then built from its
    // empty fields and type 0.
    const TestEngineConfig config =
        TestConfig::engineConfigByAppId(m_engines, cbAsrEngineType->currentData().toString());
    // The old engine is disconnected before it is destroyed, so its late signals do not reach this
    // test's handlers.
    if (m_manualEngine) {
        disconnect(m_manualEngine.get(), nullptr, this, nullptr);
        m_manualEngine.reset();
    }
    m_manualEngine.reset(
        EngineHelper::createEngine(static_cast<IEngine::ASREngineType>(config.type), config.url,
                                   config.appId, config.appKey, config.appSecret));
    if (!m_manualEngine) {
        messageBox()(QMessageBox::Critical, QStringLiteral("Error"),
                     QStringLiteral("Fail to create ASR engine"));
        return;
    }
    const QString lang = cbAsrLang->currentData().toString();
    QLOG_DEBUG() << "asrLang:" << lang;
    m_manualEngine->setLangParam(lang);
    const QString proxy = cbProxy->currentData().toString();
    // Empty item data means a direct connection, so no proxy is set.
    if (!proxy.isEmpty())
        m_manualEngine->setProxy(proxy);
    connect(m_manualEngine.get(), &IEngine::connected, this, [] { QLOG_DEBUG() << "connected."; });
    // At the first error the feed stops: each chunk would only open another connection.
    connect(m_manualEngine.get(), &IEngine::error, this, [this] {
        // Only the first error of a feed shows a box, because endFeed clears m_file. An error
        // raised during start, before m_file is stored below, or after the file has ended shows
        // nothing.
        if (!m_file)
            return;
        endFeed();
        messageBox()(QMessageBox::Critical, QStringLiteral("Error"),
                     QStringLiteral("Fail to connect ASR engine"));
    });
    connect(m_manualEngine.get(), &IEngine::disconnected, this,
            [] { QLOG_DEBUG() << "disconnected."; });
    m_manualEngine->start();
    m_file = std::move(file);
    // Only correct, finished results are appended, at the cursor, so partial results never show.
    connect(m_manualEngine.get(), &IEngine::handleResult, this, [this](const AsrResult& result) {
        if (result.isCorrectFinish)
            pteAsrContent->insertPlainText(result.finishText);
    });
    // The first chunk goes out on the first tick, 100 ms after the engine starts.
    m_feedTimer.start();
}

void TesterProxyDialog::feed() {
    if (!m_file)
        return;
    if (!m_file->atEnd()) {
        // Each tick sends up to 3036 bytes, so a 303,600-byte file takes 100 ticks, about 10 s.
        const QByteArray chunk = m_file->read(kChunkBytes);
        if (m_manualEngine)
            m_manualEngine->sendAudio(chunk);
        return;
    }
    QLOG_DEBUG() << "file read end.";
    // The feed ends before the engine is stopped, so no chunk follows the stop.
    endFeed();
    if (m_manualEngine) {
        // The QPointer turns null if the engine is destroyed within the next 500 ms, for instance
        // when another manual test replaces it. The delayed stop then does nothing.
        QPointer<IEngine> engine = m_manualEngine.get();
        QTimer::singleShot(500, this, [engine] {
            QLOG_DEBUG() << "stop engine";
            if (engine)
                engine->stop();
        });
    }
}

void TesterProxyDialog::on_pbChooseProxy_clicked() {
    const QString proxy = cbProxyList->currentData().toString();
    // The item data is the raw entry, empty for a direct connection. The success box follows the
    // emit without any check of its outcome.
    emit switchProxy(proxy);
    messageBox()(QMessageBox::Information, QStringLiteral("Info"), tr2("代理切换成功"));
}
