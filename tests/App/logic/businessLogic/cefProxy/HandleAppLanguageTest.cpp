/*
 * Checks the language, OCR-list and user-area queries by running them through the registry the way
 * the bridge would. A shared catalogue, filled once per suite, supplies the language bindings, and
 * each test starts with area choice 0 and detected area 0. Some queries write into the fixture's
 * device setting or the app config, and the tests read those back. Area changes also post
 * follow-up work that only finishes once the event loop runs.
 */
#include "HandleAppFixture.h"

#include "config/language/Languages.h"
#include "support/MainWindowCalls.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

namespace {

/// The program's catalogue with one speech, two translation and one OCR binding: English
/// translates through Google, Japanese through Baidu.
class LanguageQueryTest : public HandleAppFixture {
protected:
    // Runs once for the whole suite, so these four bindings stay in the shared catalogue for every
    // test below. Each binding gives a language, a kind, a flag of 1 and a text whose part after
    // the comma names the service.
    static void SetUpTestSuite() {
        Languages* languages = RunEnv::languages();
        languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("ASR"), 1,
                                      QStringLiteral("93a0e46b,XF_ASR"));
        languages->addLanguageSetting(QStringLiteral("英语"), QStringLiteral("TRANS"), 1,
                                      QStringLiteral("default,GOOGLE_TRANS"));
        languages->addLanguageSetting(QStringLiteral("日语"), QStringLiteral("TRANS"), 1,
                                      QStringLiteral("c3d17e90,BAIDU_TRANS"));
        languages->addLanguageSetting(QStringLiteral("法语"), QStringLiteral("OCR"), 1,
                                      QStringLiteral("63805528,BAIDU_OCR"));
    }
    // Resets both the stored choice and the detected area so that the area labels and stored
    // values start from a known state.
    void SetUp() override {
        HandleAppFixture::SetUp();
        config().userArea = 0;
        RunEnv::area = 0;
    }
};

// With no type, all four catalogue values come back in binding order. The type is matched without
// regard to case. The echoed request carries only the type parameter, and the "from" given with
// Trans neither filters the list nor changes the setting.
TEST_F(LanguageQueryTest, ListFormsByType) {
    const struct {
        QMap<QString, QVariant> params;
        QStringList values;
        const char* request;
    } cases[] = {
        {{}, {"en_us", "en", "jp", "FRE"}, "app/langList"},
        {{{"type", "asr"}}, {"en_us"}, "app/langList?type=asr"},
        {{{"type", "ocr"}}, {"FRE"}, "app/langList?type=ocr"},
        {{{"type", "Trans"}, {"from", "en_us"}}, {"en", "jp"}, "app/langList?type=Trans"},
        {{{"type", "tts"}}, {}, "app/langList?type=tts"},
    };
    // A device is made current so the test can show that plain listing never writes its
    // source-language setting.
    useDevice();
    setting.translation_fromLanguage = QStringLiteral("unchanged");
    for (const auto& c : cases) {
        const RestfulResult result = call(QStringLiteral("app/langList"), c.params);
        EXPECT_EQ(result.code, 0) << c.request;
        EXPECT_EQ(result.request, QString::fromUtf8(c.request));
        EXPECT_EQ(values(result.array, QStringLiteral("value")), c.values) << c.request;
    }
    EXPECT_EQ(setting.translation_fromLanguage, QStringLiteral("unchanged"));
    // Leaving out the type fails with code 1, even when "from" is present.
    const RestfulResult noType = call(QStringLiteral("app/langList"), {{"from", "en_us"}});
    EXPECT_EQ(noType.code, 1);
    EXPECT_EQ(noType.message, QStringLiteral("参数传入错误, 请传入type"));
}

// An "asr" query that carries "from" sets the device's translation source according to the current
// target. Target jp always stores auto. Target en stores the counterpart of en_us. Any failure
// leaves "old" in place.
TEST_F(LanguageQueryTest, SourceSettingFollowsTheTranslationTarget) {
    const struct {
        const char* to;
        const char* from;
        int code;
        const char* stored;
    } cases[] = {
        {"jp", "xx", 0, "auto"},   // Baidu detects the source itself
        {"en", "en_us", 0, "en"},  // the speech language's translation counterpart
        {"en", "ja_jp", 1, "old"}, // no counterpart: refused, unchanged
        {"zz", "en_us", 1, "old"}, // no binding for the target: refused, unchanged
    };
    useDevice();
    for (const auto& c : cases) {
        setting.translation_toLanguage = QString::fromUtf8(c.to);
        setting.translation_fromLanguage = QStringLiteral("old");
        const RestfulResult result = call(QStringLiteral("app/langList"),
                                          {{"type", "asr"}, {"from", QString::fromUtf8(c.from)}});
        EXPECT_EQ(result.code, c.code) << c.to << " " << c.from;
        EXPECT_EQ(setting.translation_fromLanguage, QString::fromUtf8(c.stored));
        // Neither success nor refusal adds a data member to the JSON answer.
        EXPECT_FALSE(answer(result).contains(QStringLiteral("data")));
        if (c.code) {
            EXPECT_EQ(result.message, QStringLiteral("翻译语言不支持,设置会导致翻译无法生效!"));
        }
    }
    // With no current device, the same query answers the no-device message.
    RunEnv::currentDevice = nullptr;
    EXPECT_EQ(call(QStringLiteral("app/langList"), {{"type", "asr"}, {"from", "en_us"}}).message,
              QStringLiteral("当前无设备!"));
}

// The OCR list holds eight entries, starting with auto and then CHN_ENG. Changing it needs a "to"
// key to be present, even an empty one; leaving it out gives the parameter error.
TEST_F(LanguageQueryTest, OcrListFollowsCreationOrderAndChangeNeedsTo) {
    const RestfulResult list = call(QStringLiteral("app/baiduOcrList"));
    ASSERT_EQ(list.array.size(), 8);
    EXPECT_EQ(list.array.at(0).toObject().value(QStringLiteral("value")).toString(),
              QStringLiteral("auto"));
    EXPECT_EQ(list.array.at(1).toObject().value(QStringLiteral("value")).toString(),
              QStringLiteral("CHN_ENG"));
    EXPECT_EQ(call(QStringLiteral("app/baiduOcrChanged"), {{"to", ""}}).message,
              QStringLiteral("成功获取"));
    EXPECT_EQ(call(QStringLiteral("app/baiduOcrChanged"), {{"from", "x"}}).message,
              QStringLiteral("参数传入错误, 请传入to"));
}

// Without a device, the area query answers only "current". With a device, the first label names
// the detected area only when the choice is 0 and the area is 1 or 2. For example, choice 1 with
// area 1 still gives the plain label.
TEST_F(LanguageQueryTest, AreaLabelAndStoredChoice) {
    EXPECT_EQ(call(QStringLiteral("app/userArea")).object.keys(), QStringList{"current"});
    useDevice();
    const struct {
        int choice;
        int area;
        const char* automatic;
    } labels[] = {{0, 1, "自动(中国大陆)"}, {0, 2, "自动(海外)"}, {0, 0, "自动"}, {1, 1, "自动"}};
    for (const auto& c : labels) {
        config().userArea = c.choice;
        RunEnv::area = c.area;
        const RestfulResult result = call(QStringLiteral("app/userArea"));
        const QJsonArray options = result.object.value(QStringLiteral("options")).toArray();
        ASSERT_EQ(options.size(), 3);
        EXPECT_EQ(options.at(0).toObject().value(QStringLiteral("label")).toString(),
                  QString::fromUtf8(c.automatic));
        EXPECT_EQ(values(options, QStringLiteral("value")), (QStringList{"0", "1", "2"}));
        EXPECT_EQ(result.object.value(QStringLiteral("current")).toInt(), c.choice);
    }

    // "-1" and "x" are accepted and stored as 0, while "3" is refused with code 1 and leaves the
    // earlier 1 stored.
    const struct {
        const char* value;
        int code;
        int stored;
    } choices[] = {{"2", 0, 2}, {"-1", 0, 0}, {"x", 0, 0}, {"1", 0, 1}, {"3", 1, 1}};
    for (const auto& c : choices) {
        const RestfulResult result =
            call(QStringLiteral("app/setUserArea"), {{"userArea", QString::fromUtf8(c.value)}});
        EXPECT_EQ(result.code, c.code) << c.value;
        EXPECT_EQ(config().userArea, c.stored) << c.value;
        if (c.code == 0) {
            EXPECT_EQ(result.object.value(QStringLiteral("userArea")).toInt(), c.stored);
        } else {
            EXPECT_EQ(result.message, QStringLiteral("请求参数错误"));
        }
    }
    // Without a "userArea" key the request fails, whatever other key is sent.
    EXPECT_EQ(call(QStringLiteral("app/setUserArea"), {{"area", "1"}}).message,
              QStringLiteral("没有userArea字段"));
    // The queued area queries find a fixed choice and finish at once.
    QCoreApplication::processEvents();
    // The last stored choice was 1, so once the posted area work runs, the detected area follows
    // that choice.
    EXPECT_EQ(RunEnv::area, 1);
}

// The area query runs only after the answer is sent, and the window then applies the area it
// found, in exactly one call.
TEST_F(LanguageQueryTest, TheMainWindowAppliesTheAreaOnceTheAreaQueryHasFinished) {
    testsupport::MainWindowCalls window;
    EXPECT_EQ(call(QStringLiteral("app/setUserArea"), {{"userArea", "2"}}).code, 0);
    EXPECT_TRUE(window.calls().isEmpty()) << "the area query runs after the answer";
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.count("updateAreaLanguage") > 0; }));
    EXPECT_EQ(RunEnv::area, 2) << "the window applies the area the query found";
    EXPECT_EQ(window.texts(), QStringList{QStringLiteral("updateAreaLanguage()")});
}

} // namespace
