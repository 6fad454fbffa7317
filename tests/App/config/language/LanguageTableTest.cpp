/*
 * Checks the built-in language catalogue of Languages: the row count, how ids run through the
 * per-type blocks, and which of two repeated rows the by-section and by-code indexes keep. It also
 * checks that rows keep their literal codes, accents, names and flags, and how matchLanguageParam
 * falls back from a full match to a match on the section alone. addLanguage parses a descriptor
 * into a section and an engine name and files the row under a key whose number before the dash is
 * the type, for example "12-" for ENGINE_UNKNOWN. rebuildCatalogue is expected to restore the
 * built-in count and drop every setting bound to the old rows.
 */
#include "LanguagesFixture.h"

#include <algorithm>

namespace {

using LanguageTableTest = LanguagesFixture;

TEST_F(LanguageTableTest, BlocksHoldTheirRowsAndIdRanges) {
    // There are more rows than the highest id. The AIUI, XF_ASR and XF_TRANS blocks each start
    // again at id 1, and BAIDU_TRANS goes on from 48, after the XF_TRANS block that ends at 47.
    EXPECT_EQ(languages.paramCount(), 784);
    // nextId reports the last id handed out: 712 here, and the next added row gets 713.
    EXPECT_EQ(languages.nextId(), 712);
    const struct {
        Engines::EngineType type;
        int reachable; // by section key
        int firstId;
        // The reachable count can be smaller than the id span. For example, GOOGLE_ASR spans 323
        // to 474, which is 152 ids, but 150 rows are reachable because its id 323 row is in no
        // index.
        int lastId;
    } cases[] = {
        {Engines::AIUI, 23, 1, 23},
        {Engines::XF_ASR, 49, 1, 49},
        {Engines::XF_TRANS, 47, 1, 47},
        {Engines::BAIDU_TRANS, 207, 48, 256},
        {Engines::GOOGLE_TTS, 57, 257, 314},
        {Engines::BAIDU_OCR, 8, 315, 322},
        {Engines::GOOGLE_ASR, 150, 324, 474},
        {Engines::GOOGLE_TRANS, 135, 475, 609},
        {Engines::MICROSOFT_ASR, 98, 610, 707},
        {Engines::TELECOM_ASR, 2, 708, 709},
        {Engines::TELECOM_TRANS, 2, 710, 711},
        {Engines::XFLONG_ASR, 1, 712, 712},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Engines::typeName(c.type).toStdString());
        const auto params = languages.paramsOfType(c.type);
        ASSERT_EQ(params.size(), c.reachable);
        EXPECT_EQ(params.first()->id, c.firstId);
        EXPECT_EQ(params.last()->id, c.lastId);
        // paramsOfType returns each block in rising id order.
        for (int i = 1; i < params.size(); ++i)
            EXPECT_LT(params[i - 1]->id, params[i]->id);
    }
}

TEST_F(LanguageTableTest, RepeatedRowsLeaveTheLaterOneInTheIndexes) {
    const auto bySection = languages.paramsBySection();
    const struct {
        const char* sectionKey; // full key
        int id;
    } sections[] = {
        {"7-高棉语", 115},
        {"7-缅甸语", 126},
        {"9-孟加拉语", 291},
        {"2-阿拉伯语,阿拉伯语-巴林", 345},
        {"2-孟加拉语,孟加拉语", 376},
    };
    for (const auto& c : sections) {
        SCOPED_TRACE(c.sectionKey);
        // Each key was used by two rows, and the index holds the later row's id.
        const auto* param = bySection.value(QString::fromUtf8(c.sectionKey));
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->id, c.id);
    }
    EXPECT_TRUE(std::none_of(bySection.begin(), bySection.end(), [](const auto* param) {
        return param->type == Engines::GOOGLE_ASR && param->id == 323;
    })) << "the first GOOGLE_ASR row is reachable through no index";
    // "ar-XA" reaches id 360 through the by-code index.
    EXPECT_EQ(
        languages
            .matchLanguageParam(Engines::GOOGLE_ASR, QStringLiteral("ar-XA"), Engines::GOOGLE_ASR)
            ->id,
        360);

    // The by-code index holds the later of two rows with one code: matching from the code
    // lands on the later row's section.
    const struct {
        Engines::EngineType type;
        const char* code;
        const char* section; // of the later row, seen through a match to its own type
    } codes[] = {
        {Engines::GOOGLE_TTS, "yue-HK", "中文香港"},
        {Engines::GOOGLE_TTS, "en-US", "英语-美国"},
        {Engines::GOOGLE_ASR, "hi-IN", "印地语"},
        {Engines::GOOGLE_ASR, "id-ID", "印度尼西亚语"},
        {Engines::GOOGLE_ASR, "ms-MY", "马来西亚语"},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        const auto* param = languages.matchLanguageParam(c.type, QString::fromUtf8(c.code), c.type);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->section, QString::fromUtf8(c.section));
    }
}

TEST_F(LanguageTableTest, RowsKeepTheirLiteralTextsAndDefaultNames) {
    const struct {
        const char* sectionKey;
        const char* code;
        const char* accent;
        const char* uiName;
        int flag;
    } cases[] = {
        {"1-中文简体,XF普通话", "zh_cn", "mandarin,", "普通话", 0},
        {"1-中文繁体,XF台湾话", "zh_cn", "taiwanese,zh-hk,", "台湾话繁体", 0},
        {"1-日语,XF日语", "ja_jp", "", "日语", 1},
        {"1-印度尼西亚语,XF印度尼西亚语", "id_ID", "", "印度尼西亚语", 1},
        {"6-西班牙语", "es", "", "西珲牙语", 0},
        {"6-中文简体", "cn", "", "中文", 0},
        {"8-越南语", "RUS", "", "越南语", 0},
        {"2-旁遮普语,果鲁穆奇语", "pa-Guru-IN", "", "旁遮普语", 0},
        {"2-阿拉伯语,阿拉伯语-阿尔及利亚", "ar-DZ", "", "阿拉伯语(阿尔及利亚)", 0},
        {"2-英语,香港", "en-HK", "", "英语(香港)", 0},
        {"3-南非,荷兰语", "af-ZA", "", "南非荷兰语", 0},
        {"4-英语,英语-美国", "en-US", "", "英语(美国)", 0},
    };
    const auto bySection = languages.paramsBySection();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectionKey);
        const auto* param = bySection.value(QString::fromUtf8(c.sectionKey));
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->code, QString::fromUtf8(c.code));
        EXPECT_EQ(param->accent, QString::fromUtf8(c.accent));
        EXPECT_EQ(param->uiName, QString::fromUtf8(c.uiName));
        EXPECT_EQ(param->flag, c.flag);
    }
    const auto xfAsr = languages.paramsOfType(Engines::XF_ASR);
    // Among reachable XF_ASR rows, 18 carry flag 1 and 30 have a non-empty accent.
    EXPECT_EQ(std::count_if(xfAsr.begin(), xfAsr.end(), [](auto* p) { return p->flag == 1; }), 18);
    EXPECT_EQ(
        std::count_if(xfAsr.begin(), xfAsr.end(), [](auto* p) { return !p->accent.isEmpty(); }),
        30);
    const auto* arabic = bySection.value(QStringLiteral("2-阿拉伯语,阿拉伯语-巴林"));
    ASSERT_NE(arabic, nullptr);
    EXPECT_EQ(arabic->uiName, "阿拉伯语(巴林)") << "the later row keeps the rule's name";
}

TEST_F(LanguageTableTest, MatchingFallsBackToTheSectionAlone) {
    // The XF_ASR text "zh_cn,mandarin," is looked up in its own type and matched to the GOOGLE_ASR
    // row of the same section, which has code cmn-Hans-CN.
    const auto* google = languages.matchLanguageParam(
        Engines::XF_ASR, QStringLiteral("zh_cn,mandarin,"), Engines::GOOGLE_ASR);
    ASSERT_NE(google, nullptr);
    EXPECT_EQ(google->code, "cmn-Hans-CN");
    // "zh_cn,wuhanese" still resolves: the match falls back to the section and gives the
    // TELECOM_TRANS row with code zh.
    EXPECT_EQ(languages
                  .matchLanguageParam(Engines::XF_ASR, QStringLiteral("zh_cn,wuhanese"),
                                      Engines::TELECOM_TRANS)
                  ->code,
              "zh");
    // Text that names no XF_ASR row returns null and logs "not found".
    EXPECT_EQ(languages.matchLanguageParam(Engines::XF_ASR, QStringLiteral("nope"), Engines::AIUI),
              nullptr);
    EXPECT_EQ(logged(QStringLiteral("The language param is not found:")), 1);
    // "lo_LA" resolves for XF_ASR, but its section has no TELECOM_ASR row. The result is null and
    // the other message is logged.
    EXPECT_EQ(languages.matchLanguageParam(Engines::XF_ASR, QStringLiteral("lo_LA"),
                                           Engines::TELECOM_ASR),
              nullptr);
    EXPECT_EQ(logged(QStringLiteral("No matched language param between [")), 1);
}

TEST_F(LanguageTableTest, DescriptorsTrimAndIgnoreAThirdPart) {
    // The spaces are trimmed and the text is split on commas; the third part "x" is dropped. The
    // row is filed as "12-英语,英语-美国" and gets id 713, one past the nextId of 712.
    languages.addLanguage(Engines::ENGINE_UNKNOWN, QStringLiteral(" 英语,英语-美国,x "),
                          QStringLiteral("c"), QStringLiteral("n"), 0);
    const auto* param = languages.paramBySection(QStringLiteral("12-英语,英语-美国"));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->section, "英语");
    EXPECT_EQ(param->engineName, "英语-美国");
    EXPECT_EQ(param->id, 713);
}

TEST_F(LanguageTableTest, RebuildDropsTheSettingsThatPointedAtTheOldParameters) {
    // Binds the ASR setting for 中文简体 to default,GOOGLE_ASR so that findSetting can reach it by the
    // GOOGLE_ASR code cmn-Hans-CN.
    languages.addLanguageSetting(QStringLiteral("中文简体"), QStringLiteral("ASR"), 1,
                                 QStringLiteral("default,GOOGLE_ASR"));
    ASSERT_NE(languages.findSetting(Engines::ASR, QStringLiteral("cmn-Hans-CN")), nullptr);
    // The rebuild is expected to drop the binding, empty the section map of settings, and bring
    // the count and nextId back to their built-in values.
    languages.rebuildCatalogue();
    EXPECT_EQ(languages.findSetting(Engines::ASR, QStringLiteral("cmn-Hans-CN")), nullptr);
    EXPECT_TRUE(languages.settingsBySection().isEmpty());
    EXPECT_EQ(languages.paramCount(), 784);
    EXPECT_EQ(languages.nextId(), 712);
}

} // namespace
