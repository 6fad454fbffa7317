#include "HandleAppFixture.h"

#include "device/pointer/common/PointerSetting.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <thread>

namespace {

struct OutModeCase {
    const char* filter;
    QStringList labels;
    QStringList values;
};

class OutputModeTest : public HandleAppFixture,
                       public ::testing::WithParamInterface<OutModeCase> {};

TEST_P(OutputModeTest, FilterKeepsRowsWhoseDigitItHolds) {
    useDevice();
    product.outModeFilter = QString::fromUtf8(GetParam().filter);
    const RestfulResult result = call(QStringLiteral("app/outputMode"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, QStringLiteral("成功获取"));
    EXPECT_EQ(values(result.array, QStringLiteral("label")), GetParam().labels);
    EXPECT_EQ(values(result.array, QStringLiteral("value")), GetParam().values);
    // Values travel as texts.
    for (const QJsonValue& row : result.array)
        EXPECT_TRUE(row.toObject().value(QStringLiteral("value")).isString());
    EXPECT_EQ(answer(result).contains(QStringLiteral("data")), !GetParam().values.isEmpty());
}

const QString kCompat = QStringLiteral("兼容模式");
const QString kFloat = QStringLiteral("浮窗模式(Win10和Win11)");
const QString kDynamic = QStringLiteral("动态模式(Win7和Win10)");

INSTANTIATE_TEST_SUITE_P(
    Filters, OutputModeTest,
    ::testing::Values(OutModeCase{"", {kCompat, kFloat, kDynamic}, {"0", "2", "1"}},
                      OutModeCase{"2", {kFloat}, {"2"}},
                      OutModeCase{"0,1", {kCompat, kDynamic}, {"0", "1"}},
                      OutModeCase{"12", {kFloat, kDynamic}, {"2", "1"}}, OutModeCase{"9", {}, {}}));

TEST_F(HandleAppFixture, OutputModeWithoutDeviceIsRefused) {
    const RestfulResult result = call(QStringLiteral("app/outputMode"));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.message, QStringLiteral("当前无设备!"));
}

TEST(AppendOptionList, ValuesByType) {
    const struct {
        QVariant value;
        QJsonValue expected;
    } cases[] = {
        {QStringLiteral("#00FF00"), QJsonValue(QStringLiteral("00FF00"))},
        {QStringLiteral("00FF00"), QJsonValue(QStringLiteral("00FF00"))},
        {QStringLiteral("##1"), QJsonValue(QStringLiteral("#1"))},
        {QVariant(14), QJsonValue(14)},
        {QVariant(2.5), QJsonValue(QJsonValue::Null)},
    };
    for (const auto& c : cases) {
        QJsonObject object{{QStringLiteral("k"), QStringLiteral("earlier")}};
        Handle_App::appendOptionList(object, QStringLiteral("k"), {QStringLiteral("label")},
                                     {c.value});
        const QJsonArray list = object.value(QStringLiteral("k")).toArray();
        ASSERT_EQ(list.size(), 1) << c.value.toString().toStdString();
        EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("key")).toString(),
                  QStringLiteral("label"));
        EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("value")), c.expected)
            << c.value.toString().toStdString();
    }
}

TEST_F(HandleAppFixture, SelectorListsHaveTheirSizesAndForms) {
    const RestfulResult subtitle = call(QStringLiteral("app/subtitleSetting"));
    EXPECT_EQ(subtitle.request, QStringLiteral("app/SubtitleSetting"));
    EXPECT_EQ(subtitle.code, 0);
    const struct {
        const char* key;
        int size;
    } subtitleLists[] = {{"subtitleFontsize", 3},
                         {"subtitleFontcolor", 5},
                         {"transFontcolor", 5},
                         {"backgroundcolor", 5}};
    for (const auto& list : subtitleLists)
        EXPECT_EQ(subtitle.object.value(QString::fromUtf8(list.key)).toArray().size(), list.size)
            << list.key;
    EXPECT_EQ(values(subtitle.object.value(QStringLiteral("backgroundcolor")).toArray(),
                     QStringLiteral("value")),
              (QStringList{"FF0000", "00FF00", "0000FF", "000000", "FFFFFF"}));

    const RestfulResult swing = call(QStringLiteral("app/fingerSwingSetting"));
    for (const char* key : {"fingerLeftSwing", "fingerRightSwing"})
        EXPECT_EQ(
            values(swing.object.value(QString::fromUtf8(key)).toArray(), QStringLiteral("value")),
            (QStringList{"0", "1", "2", "5", "6"}));

    const RestfulResult light = call(QStringLiteral("app/lightSetting"));
    EXPECT_EQ(light.object.keys(), (QStringList{"cursorColor", "spotRadius"}));
    EXPECT_EQ(light.object.value(QStringLiteral("cursorColor")).toArray().at(0).toObject(),
              (QJsonObject{{"key", QStringLiteral("红")}, {"value", "FF0000"}}));

    const RestfulResult pen = call(QStringLiteral("app/lightPenSetting"));
    EXPECT_EQ(pen.object.keys(), (QStringList{"cursorColor", "cursorSize", "magnifierRatio",
                                              "magnifierSize", "spotRadius"}));
    EXPECT_EQ(pen.object.value(QStringLiteral("magnifierRatio")).toArray(), (QJsonArray{2, 4}));
    EXPECT_EQ(values(pen.object.value(QStringLiteral("magnifierSize")).toArray(),
                     QStringLiteral("value")),
              (QStringList{"300*200", "400*266", "600*400"}));
}

TEST_F(HandleAppFixture, LightSettingStoresOneHashAndNumericRadius) {
    useDevice();
    const struct {
        const char* key;
        const char* value;
        const char* colour;
        int radius;
    } cases[] = {
        {"cursorColor", "00FF00", "#00FF00", 100},
        {"cursorColor", "#00FF00", "#00FF00", 100},
        {"spotRadius", "200", "#FF0000", 200},
        {"spotRadius", "abc", "#FF0000", 0},
        {"other", "1", "#FF0000", 100},
    };
    for (const auto& c : cases) {
        setting.mKey_cursorColor = QStringLiteral("#FF0000");
        setting.mKey_spotLightRadius = 100;
        const RestfulResult result = call(QStringLiteral("app/setLightSetting"),
                                          {{QString::fromUtf8(c.key), QString::fromUtf8(c.value)}});
        EXPECT_EQ(result.code, 0) << c.key << "=" << c.value;
        EXPECT_EQ(setting.mKey_cursorColor, QString::fromUtf8(c.colour)) << c.value;
        EXPECT_EQ(setting.mKey_spotLightRadius, c.radius) << c.value;
        EXPECT_EQ(result.data, QString::fromUtf8(setting.toJson(true)));
    }
}

TEST_F(HandleAppFixture, SwipeSetterWritesDeviceThenRecordLeftFirst) {
    useDevice();
    setting.m_fingerLeftSwing = 1;
    setting.m_fingerRightSwing = 1;
    call(QStringLiteral("app/setFingerSwingSetting"), {{QStringLiteral("right"), "5"}});
    EXPECT_EQ(swings(), QStringList{"right=5"});
    EXPECT_EQ(setting.m_fingerLeftSwing, 1);
    EXPECT_EQ(setting.m_fingerRightSwing, 5);

    listener()->clear();
    const RestfulResult both =
        call(QStringLiteral("app/setFingerSwingSetting"),
             {{QStringLiteral("right"), "6"}, {QStringLiteral("left"), "x"}});
    EXPECT_EQ(swings(), (QStringList{"left=0", "right=6"}));
    EXPECT_EQ(setting.m_fingerLeftSwing, 0);
    EXPECT_EQ(both.message, QStringLiteral("操作成功"));
}

TEST_F(HandleAppFixture, SettersRefuseWithoutUsableRecordAndChangeNothing) {
    const QString setters[] = {QStringLiteral("app/setLightSetting"),
                               QStringLiteral("app/setFingerSwingSetting")};
    const QMap<QString, QVariant> params{{QStringLiteral("cursorColor"), "00FF00"},
                                         {QStringLiteral("left"), "2"}};
    for (const QString& name : setters) {
        EXPECT_EQ(call(name).message, QStringLiteral("请求没有参数")) << name.toStdString();
        RunEnv::currentDevice = nullptr;
        const RestfulResult none = call(name, params);
        EXPECT_EQ(none.code, 1);
        EXPECT_EQ(none.message, QStringLiteral("当前无设备!"));
    }

    // A pointer record is no Zorvik mouse record.
    PointerSetting pointer;
    DeviceContext* context = useDevice();
    context->setting = &pointer;
    for (const QString& name : setters) {
        const RestfulResult refused = call(name, params);
        EXPECT_EQ(refused.code, 1) << name.toStdString();
        EXPECT_EQ(refused.message, QStringLiteral("执行失败"));
    }
    EXPECT_EQ(pointer.mKey_cursorColor, QStringLiteral("#FF0000"));
    EXPECT_TRUE(swings().isEmpty());
    context->setting = &setting;
}

TEST_F(HandleAppFixture, WorkerThreadWritesHappenOnTheGuiThread) {
    useDevice();
    QThread* changedOn = nullptr;
    setting.addListener([&changedOn](const QString&, const QVariant&, const QVariant&) {
        changedOn = QThread::currentThread();
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call(QStringLiteral("app/setLightSetting"), {{QStringLiteral("spotRadius"), "300"}});
        call(QStringLiteral("app/setFingerSwingSetting"), {{QStringLiteral("left"), "2"}});
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_EQ(setting.mKey_spotLightRadius, 300);
    EXPECT_EQ(changedOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(swingThreads().size(), 1);
    EXPECT_EQ(swingThreads().at(0), QCoreApplication::instance()->thread());
}

} // namespace
