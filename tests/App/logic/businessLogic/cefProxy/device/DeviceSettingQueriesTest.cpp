// The device pages' settings queries on records of each settings class held by the settings
// store of a temporary data root: the read with its display values and default microphone, and
// the write with its M-key reset, Base64 and colour fields, device commands, meeting subtitles,
// word capture and one save per changed field; the REST form of the write.
#include "DeviceQueryFixture.h"
#include "RawSocket.h"
#include "support/DeviceDoubles.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "device/BaseSetting.h"
#include "device/DeviceServices.h"
#include "device/IDeviceLogic.h"
#include "device/mouse/common/MouseSetting.h"
#include "device/mouse/zorvikmouse/ZorvikMouseSetting.h"
#include "device/pointer/common/PointerSetting.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/getword/GetWordLoader.h"
#include "logic/businessLogic/monitor/WinRtBleListener.h"
#include "util/RestServerHelper.h"

#include "LangHelper.h"
#include "Restful/RestServer.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWriteLocker>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using Params = QMap<QString, QVariant>;
using RecordMaker = std::function<BaseSetting*()>;

/// A Bluetooth LE listener whose writes are recorded, bytes per write, instead of sent.
class RecordingBleListener : public WinRtBleListener {
public:
    // Made without a context: its identify request at construction goes nowhere.
    RecordingBleListener() : WinRtBleListener(nullptr) {}
    void write(QByteArray bytes) override { written.append(bytes); }
    QList<QByteArray> written;
};

QString base64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

class DeviceSettingQueries : public DeviceQueryFixture {
protected:
    void SetUp() override {
        DeviceQueryFixture::SetUp();
        m_savedNames = DeviceServices::instance().audioInputDeviceNames;
        DeviceServices::instance().audioInputDeviceNames = [this] { return inputs; };
    }
    void TearDown() override {
        GetwordTranslateImpl::instance()->stop();
        GetwordTranslateImpl::instance()->setLoader({});
        DeviceServices::instance().audioInputDeviceNames = m_savedNames;
        DeviceQueryFixture::TearDown();
    }

    /// These queries answer an object, not a text.
    static QJsonObject dataObject(const RestfulResult& result) { return result.object; }

    /// A current device whose record, of the kind made, comes from the settings store under a
    /// key of its own, so every change is saved to that key's file.
    BaseSetting* useSettings(const RecordMaker& make) {
        DeviceContext* context = useDevice();
        static int devices = 0;
        context->device->key = QStringLiteral("settings-device-%1").arg(++devices);
        auto* logic = new testsupport::LogicRecorder(context);
        logic->makeSetting = make;
        context->logic = logic;
        context->setting =
            DeviceConfigHelper::instance()->initDeviceSetting(context->device->key, context->logic);
        return context->setting;
    }
    QJsonObject savedRecord() {
        QFile file(DeviceConfigHelper::settingPath(testDevice().get()->device->key));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static int saves() {
        return testsupport::LogCapture::instance().matching("Save Setting Change: ").size();
    }
    /// Word capture with the stand-in library, noting the thread each start loads it on.
    void useStandInWordCapture() {
        GetwordTranslateImpl::instance()->setLoader([this] {
            loaderThread = QThread::currentThread();
            return getWordLoadFrom(QStringLiteral(GETWORD_COMPLETE));
        });
    }

    QStringList inputs;
    std::atomic<QThread*> loaderThread{nullptr};

private:
    DeviceServices::AudioInputDeviceNames m_savedNames;
};

TEST_F(DeviceSettingQueries, WithoutADeviceOrParametersTheQueriesFail) {
    for (const char* name : {"device/deviceSetting", "device/setDeviceSetting"}) {
        SCOPED_TRACE(name);
        const RestfulResult result = call(QString::fromLatin1(name), {{"getword_enable", "1"}});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.message, QStringLiteral("当前无设备!"));
        EXPECT_TRUE(result.data.isEmpty());
    }
    EXPECT_EQ(testsupport::LogCapture::instance()
                  .matching("No Device when get device setting", QsLogging::ErrorLevel)
                  .size(),
              2);

    useSettings([] { return new BaseSetting; });
    const Params empty;
    for (const Params* params : {static_cast<const Params*>(nullptr), &empty}) {
        const RestfulResult result = call(QStringLiteral("device/setDeviceSetting"), params);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.message, QStringLiteral("请求没有参数"));
    }
    EXPECT_EQ(saves(), 0);
}

TEST_F(DeviceSettingQueries, ReadShowsTheDisplayValuesOfTheRecord) {
    BaseSetting* setting = useSettings([] { return new BaseSetting; });
    RestfulResult result = call(QStringLiteral("device/deviceSetting"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("成功获取"));
    QJsonObject object = dataObject(result);
    EXPECT_EQ(object.value("entityType").toString(), "DataCore");
    EXPECT_EQ(object.value("shortcut_typing").toString(), "F2");
    // No language file holds the key: its default.
    EXPECT_EQ(object.value("getword_tranFromLanguage").toString(), "auto");
    EXPECT_EQ(object.value("function_search_auto_set"), QJsonValue(true));

    QTemporaryDir languages;
    QFile file(languages.path() + QStringLiteral("/xx.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"i18n_automatic\":\"自动检测\"}").toUtf8());
    file.close();
    LangHelper::loadLangJson(languages.path() + QLatin1Char('/'), QStringLiteral("xx"));
    {
        QWriteLocker lock(&ProductInfo::dataLock());
        product.disableFunctions = QStringLiteral("function_search_auto_set");
    }
    object = dataObject(call(QStringLiteral("device/deviceSetting")));
    EXPECT_EQ(object.value("getword_tranFromLanguage").toString(), QStringLiteral("自动检测"));
    EXPECT_EQ(object.value("function_search_auto_set"), QJsonValue(false));
    // Only "auto" is shown as the text; the record keeps its value.
    EXPECT_EQ(setting->getword_tranFromLanguage, QStringLiteral("auto"));
    setting->getword_tranFromLanguage = QStringLiteral("zh");
    EXPECT_EQ(dataObject(call(QStringLiteral("device/deviceSetting")))
                  .value("getword_tranFromLanguage")
                  .toString(),
              "zh");

    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("{}");
    file.close();
    LangHelper::loadLangJson(languages.path() + QLatin1Char('/'), QStringLiteral("xx"));
    EXPECT_EQ(saves(), 0);
}

TEST_F(DeviceSettingQueries, AMissingMicrophoneIsChosenFromTheInputsWithoutASave) {
    struct Case {
        const char* name;
        QStringList inputs;
        bool rawData;
        const char* chosen;
    } const cases[] = {
        {"one input of two", {"Built-in Audio", "Vantry Mic"}, false, "Vantry Mic"},
        {"case ignored", {"USB VANTRY headset", "Built-in Audio"}, false, "USB VANTRY headset"},
        {"none fits", {"Built-in Audio"}, false, ""},
        {"raw-data device", {"Built-in Audio", "Vantry Mic"}, true, "RawData"},
        {"no inputs, raw data", {}, true, ""},
        // Whatever the listing order, the same input wins: the last in sorted order.
        {"two fit", {"vantry B", "Vantry A"}, false, "vantry B"},
        {"two fit, other order", {"Vantry A", "vantry B"}, false, "vantry B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputs = c.inputs;
        BaseSetting* setting = useSettings([] { return new BaseSetting; });
        testDevice().ident.rawdata = c.rawData;
        const RestfulResult result = call(QStringLiteral("device/deviceSetting"));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(dataObject(result).value("audio_input_device").toString(),
                  QString::fromUtf8(c.chosen));
        EXPECT_EQ(setting->audio_input_device, QString::fromUtf8(c.chosen));
    }
    EXPECT_EQ(saves(), 0);

    // A chosen microphone stays; the read runs from a page's worker thread too.
    inputs = QStringList{"Vantry Mic"};
    BaseSetting* setting = useSettings([] { return new BaseSetting; });
    testDevice().ident.rawdata = false;
    setting->audio_input_device = QStringLiteral("Desk Mic");
    RestfulResult fromWorker;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fromWorker = call(QStringLiteral("device/deviceSetting"));
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(fromWorker.code, 0);
    EXPECT_EQ(dataObject(fromWorker).value("audio_input_device").toString(), "Desk Mic");
}

TEST_F(DeviceSettingQueries, ChoosingAnMKeyFunctionResetsTheSelection) {
    struct Case {
        bool shortClick;
        int longFunction;
        int shortFunction;
    } const cases[] = {{true, 5, 3}, {false, -1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortClick ? "short click" : "no short click");
        product.mKeyShortClick = c.shortClick;
        BaseSetting* setting = useSettings([] { return new MouseSetting; });
        setting->mKey_functions = QStringLiteral("5,6;7,8");
        setting->mKey_functionIndex = 2;
        const RestfulResult result =
            call(QStringLiteral("device/setDeviceSetting"), {{"mKeyShort_function", "3"}});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.message, QStringLiteral("执行成功"));
        EXPECT_EQ(result.data, QString());
        EXPECT_EQ(setting->mKey_functionIndex, -1);
        EXPECT_EQ(setting->mKeyLong_function, c.longFunction);
        EXPECT_EQ(setting->mKeyShort_function, c.shortFunction);
        EXPECT_EQ(savedRecord().value("mKeyLong_function").toInt(), c.longFunction);
    }

    // A missing section or entry gives 0; an index sent along wins over the reset.
    product.mKeyShortClick = true;
    BaseSetting* setting = useSettings([] { return new MouseSetting; });
    setting->mKey_functions = QStringLiteral("x,4");
    call(QStringLiteral("device/setDeviceSetting"),
         {{"mKey_function", "9"}, {"mKey_functionIndex", "1"}});
    EXPECT_EQ(setting->mKeyLong_function, 0);
    EXPECT_EQ(setting->mKeyShort_function, 0);
    EXPECT_EQ(setting->mKey_function, 9);
    EXPECT_EQ(setting->mKey_functionIndex, 1);
}

TEST_F(DeviceSettingQueries, EncodedFieldsAreStoredDecodedAndColoursGetOneHash) {
    auto* mouse = static_cast<MouseSetting*>(useSettings([] { return new MouseSetting; }));
    const QString prefix = QStringLiteral("https://search.example/find?q=");
    const QString program = QStringLiteral("/opt/工具/run me");
    RestfulResult result = call(QStringLiteral("device/setDeviceSetting"),
                                {{"search_engine", base64(prefix)},
                                 {"programLocation", base64(program)},
                                 {"mKey_searchEngine", base64(QStringLiteral("engine"))},
                                 {"double_subtitle_ui_bakColor", "00FF00"}});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(mouse->search_engine, prefix);
    EXPECT_EQ(mouse->programLocation, program);
    EXPECT_EQ(mouse->mKey_searchEngine, QStringLiteral("engine"));
    EXPECT_EQ(mouse->double_subtitle_ui_bakColor, QStringLiteral("#00FF00"));
    EXPECT_FALSE(
        testsupport::LogCapture::instance().matching("mKey_searchEngine base64 : ").isEmpty());
    // Sent without encoding, the value is whatever it decodes to; no error.
    call(QStringLiteral("device/setDeviceSetting"), {{"search_engine", prefix}});
    EXPECT_EQ(mouse->search_engine, QString::fromUtf8(QByteArray::fromBase64(prefix.toUtf8())));

    auto* pointer = static_cast<PointerSetting*>(useSettings([] { return new PointerSetting; }));
    struct Case {
        const char* sent;
        const char* stored;
    } const colours[] = {{"FF0000", "#FF0000"}, {"#00FF00", "#00FF00"}, {"#FF0000", "#FF0000"}};
    for (const Case& c : colours) {
        SCOPED_TRACE(c.sent);
        call(QStringLiteral("device/setDeviceSetting"),
             {{"mKey_cursorColor", c.sent}, {"subtitle_ui_identify_fontColor", c.sent}});
        EXPECT_EQ(pointer->mKey_cursorColor, QString::fromLatin1(c.stored));
        EXPECT_EQ(pointer->subtitle_ui_identify_fontColor, QString::fromLatin1(c.stored));
    }
}

TEST_F(DeviceSettingQueries, ScrollCommandsGoToTheDeviceWhetherTheRecordKeepsThemOrNot) {
    useSettings([] { return new MouseSetting; });
    auto* listener = new RecordingBleListener;
    listener->setContext(testDevice().get());
    testDevice().get()->listener = listener;
    RestfulResult result =
        call(QStringLiteral("device/setDeviceSetting"), {{"m_enableScale", "true"}});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(listener->written, QList<QByteArray>{QByteArray::fromHex("0a03c201")});
    EXPECT_EQ(result.data, QStringLiteral("Field does not exist: m_enableScale"));

    auto* zorvik =
        static_cast<ZorvikMouseSetting*>(useSettings([] { return new ZorvikMouseSetting; }));
    listener = new RecordingBleListener;
    listener->setContext(testDevice().get());
    testDevice().get()->listener = listener;
    result = call(QStringLiteral("device/setDeviceSetting"), {{"m_enableEdgeScroll", "0"},
                                                              {"m_enableSmoothScroll", "false"},
                                                              {"m_enableScale", "1"},
                                                              {"no_such_field", "1"},
                                                              {"other_field", "2"}});
    EXPECT_EQ(listener->written,
              (QList<QByteArray>{QByteArray::fromHex("0a03c201"), QByteArray::fromHex("0a03c400"),
                                 QByteArray::fromHex("0a03c300")}));
    EXPECT_FALSE(zorvik->m_enableEdgeScroll);
    EXPECT_FALSE(zorvik->m_enableSmoothScroll);
    EXPECT_TRUE(zorvik->m_enableScale);
    EXPECT_EQ(result.data, QStringLiteral("Field does not exist: no_such_field , Field does not "
                                          "exist: other_field"));
}

TEST_F(DeviceSettingQueries, SubtitlesFollowTheSwitchOnceAMeetingFunctionExists) {
    BaseSetting* setting = useSettings([] { return new BaseSetting; });
    DeviceContext* context = testDevice().get();
    EXPECT_EQ(
        call(QStringLiteral("device/setDeviceSetting"), {{"double_subtitle_ui_disable", "true"}})
            .code,
        0);
    EXPECT_TRUE(setting->double_subtitle_ui_disable);

    SpeakerFuncImpl meeting{AsynWorkNodePointer(), AsynWorkNodePointer()};
    context->speakerFunc = &meeting;
    call(QStringLiteral("device/setDeviceSetting"), {{"double_subtitle_ui_disable", "false"}});
    EXPECT_FALSE(setting->double_subtitle_ui_disable);
    // No meeting runs, and still the window shows.
    EXPECT_TRUE(meeting.subtitleWidget()->isVisible());
    call(QStringLiteral("device/setDeviceSetting"), {{"double_subtitle_ui_disable", "1"}});
    EXPECT_FALSE(meeting.subtitleWidget()->isVisible());
    EXPECT_TRUE(setting->double_subtitle_ui_disable);
    context->speakerFunc = nullptr;
}

TEST_F(DeviceSettingQueries, WordCaptureStartsForTheDeviceAndStops) {
    BaseSetting* setting = useSettings([] { return new BaseSetting; });
    useStandInWordCapture();
    GetwordTranslateImpl* capture = GetwordTranslateImpl::instance();
    EXPECT_EQ(call(QStringLiteral("device/setDeviceSetting"), {{"getword_enable", "true"}}).code,
              0);
    EXPECT_EQ(capture->context(), testDevice().get());
    EXPECT_TRUE(setting->getword_enable);
    call(QStringLiteral("device/setDeviceSetting"), {{"getword_enable", "FALSE"}});
    EXPECT_EQ(capture->context(), nullptr);
    EXPECT_FALSE(setting->getword_enable);
}

TEST_F(DeviceSettingQueries, EachChangedFieldIsSavedOnce) {
    BaseSetting* setting = useSettings([] { return new PointerSetting; });
    const RestfulResult result =
        call(QStringLiteral("device/setDeviceSetting"), {{"shortcut_typing", "F4"},
                                                         {"translation_fontSize", "12"},
                                                         {"ASR_ENABLEPTT", "0"},
                                                         // Unchanged: no save.
                                                         {"shortcut_search", "F11"}});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.data, QString());
    EXPECT_EQ(saves(), 3);
    EXPECT_FALSE(setting->asr_enablePtt);
    const QJsonObject saved = savedRecord();
    EXPECT_EQ(saved.value("shortcut_typing").toString(), "F4");
    EXPECT_EQ(saved.value("translation_fontSize").toInt(), 12);
    EXPECT_EQ(saved.value("asr_enablePtt"), QJsonValue(false));
}

/// The REST form of the queries: a published registry on a free port, reached through curl.
TEST_F(DeviceSettingQueries, TheRestFormStartsWordCaptureOnTheGuiThread) {
    BaseSetting* setting = useSettings([] { return new BaseSetting; });
    useStandInWordCapture();
    Configurations::get()->appConfig.restServerPort = RawSocket::freePort();
    ASSERT_TRUE(RestServerHelper::instance()->start());
    ASSERT_TRUE(testsupport::waitUntil([] { return Server::RestServer::IsStarted(); }));

    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-s", "--max-time", "5", "-H",
                "accessToken: " + QString::fromStdString(Server::RestServer::AccessToken()),
                QStringLiteral("http://127.0.0.1:%1/api/device/setDeviceSetting?getword_enable=1")
                    .arg(Configurations::get()->appConfig.restServerPort)});
    ASSERT_TRUE(curl.waitForStarted(5000));
    // The event loop runs meanwhile, so the GUI-thread hand-over can be served.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 30000));
    const QJsonObject reply = QJsonDocument::fromJson(curl.readAllStandardOutput()).object();
    RestServerHelper::instance()->stop();

    EXPECT_EQ(reply.value("code").toInt(-1), 0);
    EXPECT_EQ(loaderThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(GetwordTranslateImpl::instance()->context(), testDevice().get());
    EXPECT_TRUE(setting->getword_enable);
}

} // namespace
