/*
 * Table-driven tests pin how ProductInfo's static readers turn a device.json value into a flag, an
 * int, a hex int, plain, JSON, localized or UI text, and how an image name resolves inside a
 * product folder. Each case is a ReaderCase holding a JSON body, the key to read, the default
 * passed in and the expected result, and SCOPED_TRACE names the JSON body when a check fails. The
 * localized and UI-text cases rely on the fixture's UI language "jp" and its small text table.
 */
#include "ProductConfigFixture.h"
#include "support/LogCapture.h"

using producttest::object;
using testsupport::writeFile;

namespace {

// One reader case, where T is the type the reader returns, so the default and the expected value
// share it; text readers use const char*, turned into QString by text() at the call.
template <typename T> struct ReaderCase {
    const char* json;
    const char* key;
    T defaultValue;
    T expected;
};

using TextCase = ReaderCase<const char*>;

// Decodes as UTF-8 so the Japanese and Chinese literals in the localized table compare equal to
// the QString the reader returns.
QString text(const char* s) {
    return QString::fromUtf8(s);
}

using ProductReadersTest = producttest::ProductConfigTest;

TEST_F(ProductReadersTest, ResolveKeyTriesTheKeyThenItsLowerCaseFormOnly) {
    // An expected "" means no key was found: only the exact key or its all-lower-case form counts,
    // so "UseProxy" and "USEPROXY" are missed, and the exact key wins when both forms are present.
    const TextCase cases[] = {
        {R"({"useProxy": 1})", "useProxy", "", "useProxy"},
        {R"({"useproxy": 1})", "useProxy", "", "useproxy"},
        {R"({"useProxy": 1, "useproxy": 2})", "useProxy", "", "useProxy"},
        {R"({"UseProxy": 1})", "useProxy", "", ""},
        {R"({"USEPROXY": 1})", "useProxy", "", ""},
        {R"({})", "useProxy", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::resolveKey(object(c.json), text(c.key)), text(c.expected));
    }
}

TEST_F(ProductReadersTest, ReadFlagRules) {
    // Booleans are taken as they are; strings are true only for "1" or "true" in any letter case;
    // numbers are true when whole and non-zero (2 and -1), false for 0, 0.5 and 1.5; null is
    // false. Arrays, objects and a missing key return the default, shown by running [1] with both
    // defaults.
    const ReaderCase<bool> cases[] = {
        {R"({"f": true})", "f", false, true},
        {R"({"f": false})", "f", true, false},
        {R"({"f": "TRUE"})", "f", false, true},
        {R"({"f": "True"})", "f", false, true},
        {R"({"f": "1"})", "f", false, true},
        {R"({"f": "yes"})", "f", true, false},
        {R"({"f": "0"})", "f", true, false},
        {R"({"f": 2})", "f", false, true},
        {R"({"f": -1})", "f", false, true},
        {R"({"f": 0})", "f", true, false},
        {R"({"f": 0.5})", "f", true, false},
        {R"({"f": 1.5})", "f", true, false},
        {R"({"f": null})", "f", true, false},
        {R"({"f": [1]})", "f", true, true},
        {R"({"f": [1]})", "f", false, false},
        {R"({"f": {}})", "f", true, true},
        {R"({})", "f", true, true},
        {R"({"flagKey": true})", "flagKey", false, true},
        {R"({"flagkey": true})", "flagKey", false, true},
        {R"({"FlagKey": true})", "flagKey", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::readFlag(object(c.json), text(c.key), c.defaultValue), c.expected);
    }
}

TEST_F(ProductReadersTest, ReadIntRules) {
    // A string must parse whole, so "4x" and "" give 0 rather than the default; a whole double
    // within int range is taken, while 1.5 and 1e12 give 0. Every other present type also gives 0,
    // and only a missing key returns the default 7.
    const ReaderCase<int> cases[] = {
        {R"({"n": "42"})", "n", 7, 42}, {R"({"n": "-3"})", "n", 7, -3},
        {R"({"n": "4x"})", "n", 7, 0},  {R"({"n": ""})", "n", 7, 0},
        {R"({"n": 12})", "n", 7, 12},   {R"({"n": 1.5})", "n", 7, 0},
        {R"({"n": 1e12})", "n", 7, 0},  {R"({"n": true})", "n", 7, 0},
        {R"({"n": null})", "n", 7, 0},  {R"({"n": [1]})", "n", 7, 0},
        {R"({})", "n", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::readInt(object(c.json), text(c.key), c.defaultValue), c.expected);
    }
}

TEST_F(ProductReadersTest, ReadHexIntRules) {
    // Hex strings parse in either letter case without a 0x prefix, so "046d" gives 0x46D. An
    // unparsable string gives 0, while an empty string, a JSON number or null gives -1; only a
    // missing key returns the default 5. The last case shows the lower-case fallback: "usagePage"
    // finds "usagepage", and "C" reads as 12.
    const ReaderCase<int> cases[] = {
        {R"({"vid": "046D"})", "vid", 0, 0x46D},
        {R"({"vid": "046d"})", "vid", 0, 0x46D},
        {R"({"vid": "FF00"})", "vid", 0, 0xFF00},
        {R"({"vid": "zz"})", "vid", 5, 0},
        {R"({"vid": ""})", "vid", 5, -1},
        {R"({"vid": 1133})", "vid", 5, -1},
        {R"({"vid": null})", "vid", 5, -1},
        {R"({})", "vid", 5, 5},
        {R"({"usagepage": "C"})", "usagePage", 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::readHexInt(object(c.json), text(c.key), c.defaultValue), c.expected);
    }
}

TEST_F(ProductReadersTest, ReadTextJoinsArraysAndDropsOneTrailingSeparator) {
    // The separator follows the item it comes after: "," after a string, "*" after an object
    // written as compact JSON, and numbers, booleans and null are dropped. One trailing separator
    // is then removed, so ["a,", 3, true, null] gives "a,," cut to "a,", and ["a", {"x": 1}] gives
    // a,{"x":1}.
    const TextCase cases[] = {
        {R"({"t": "plain"})", "t", "d", "plain"},
        {R"({"t": ["a", "b"]})", "t", "d", "a,b"},
        {R"({"t": [{"x": 1}, {"y": 2}]})", "t", "d", R"({"x":1}*{"y":2})"},
        {R"({"t": ["a", {"x": 1}]})", "t", "d", R"(a,{"x":1})"},
        {R"({"t": [{"x": 1}, "a"]})", "t", "d", R"({"x":1}*a)"},
        {R"({"t": ["a,", 3, true, null]})", "t", "d", "a,"},
        {R"({"t": []})", "t", "d", ""},
        {R"({"t": 5})", "t", "d", "d"},
        {R"({"t": {"en": "x"}})", "t", "d", "d"},
        {R"({"t": null})", "t", "d", "d"},
        {R"({})", "t", "d", "d"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::readText(object(c.json), text(c.key), text(c.defaultValue)),
                  text(c.expected));
    }
}

TEST_F(ProductReadersTest, ReadJsonTextTextOrAndLocalizedText) {
    // readJsonText returns compact JSON only for an array value; a string value, or a key present
    // only as "A", falls back to the default.
    const auto json = [](const char* key, const char* body, const char* def) {
        return ProductInfo::readJsonText(object(body), text(key), text(def));
    };
    EXPECT_EQ(json("a", R"({"a": [1, "x", {"k": true}]})", "d"), text(R"([1,"x",{"k":true}])"));
    EXPECT_EQ(json("a", R"({"a": "text"})", "d"), text("d"));
    EXPECT_EQ(json("a", R"({"A": [1]})", "d"), text("d"));

    // Only a non-empty string is kept; an empty string or a number gives the default just as a
    // missing key does.
    const TextCase textOr[] = {
        {R"({"img": "a.png"})", "img", "d.png", "a.png"},
        {R"({"img": ""})", "img", "d.png", "d.png"},
        {R"({"img": 3})", "img", "d.png", "d.png"},
        // Exact key only: the lower-case form is not looked for.
        {R"({"img": "a.png"})", "Img", "d.png", "d.png"},
        {R"({})", "img", "d.png", "d.png"},
    };
    for (const TextCase& c : textOr) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::readTextOr(object(c.json), text(c.key), text(c.defaultValue)),
                  text(c.expected));
    }

    // A plain string is used as it is. For an object the "jp" entry wins whenever it exists, even
    // when it is not a string, which gives "" without trying "en"; "en" is used only when "jp" is
    // absent, and an object with neither gives "". Only values that are neither string nor object,
    // and a missing key, give the default.
    const TextCase localized[] = {
        {R"({"n": "plain"})", "n", "d", "plain"},
        {R"({"n": {"en": "English", "jp": "日本語"}})", "n", "d", "日本語"},
        {R"({"n": {"en": "English", "zh": "中文"}})", "n", "d", "English"},
        {R"({"n": {"zh": "中文"}})", "n", "d", ""},
        {R"({"n": {"jp": 5, "en": "English"}})", "n", "d", ""},
        {R"({"n": 3})", "n", "d", "d"},
        {R"({})", "n", "d", "d"},
    };
    for (const TextCase& c : localized) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::readLocalizedText(object(c.json), text(c.key), text(c.defaultValue)),
                  text(c.expected));
    }
}

TEST_F(ProductReadersTest, ReadUITextLooksTheResultUpAsAKey) {
    // The text is looked up in the fixture's table after it has been read, so a localized object's
    // entry is translated as well, and a text with no entry comes back unchanged.
    const TextCase cases[] = {
        {R"({"b": "i18n_brand"})", "b", "", "Acme"},
        {R"({"b": "unknown"})", "b", "", "unknown"},
        {R"({"b": {"en": "i18n_brand"}})", "b", "", "Acme"},
        // A missing key starts from the default, which is looked up too.
        {R"({})", "b", "i18n_brand", "Acme"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ProductInfo::readUIText(object(c.json), text(c.key), text(c.defaultValue)),
                  text(c.expected));
    }
}

TEST_F(ProductReadersTest, ResolveImagePath) {
    // Device.PNG has a single case-insensitive match, while twice.png and TWICE.png give two
    // candidates, so a lookup of "Twice.png" cannot choose either of them.
    const QString folder = productFolder(QStringLiteral("images"));
    writeFile(folder + QStringLiteral("/Device.PNG"), "png");
    writeFile(folder + QStringLiteral("/twice.png"), "png");
    writeFile(folder + QStringLiteral("/TWICE.png"), "png");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    writeFile(folder + QStringLiteral("/sub/Icon.png"), "png");

    // Here the json field holds the image name. An expectation starting with '/' is a path under
    // the folder and is joined to it below; any other expectation is compared as written, so an
    // empty name stays empty and a ":/" resource path passes through unchanged.
    const TextCase cases[] = {
        {"", "", "", ""},
        {":/images/t.png", "", "", ":/images/t.png"},
        {"t.png", "", "", "/t.png"},
        // Absent name: the one file matching ignoring case stands in.
        {"device.png", "", "", "/Device.PNG"},
        {"Device.PNG", "", "", "/Device.PNG"},
        {"sub/icon.png", "", "", "/sub/Icon.png"},
        // Two candidates, or an exact name: the name as written.
        {"Twice.png", "", "", "/Twice.png"},
        {"twice.png", "", "", "/twice.png"},
        {"missing/x.png", "", "", "/missing/x.png"},
        // A name that would leave the product folder is refused.
        {"../other/x.png", "", "", ""},
        {"sub/../../x.png", "", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.json);
        const QString expected = QString::fromUtf8(c.expected);
        const QString want = expected.startsWith(QLatin1Char('/')) ? folder + expected : expected;
        EXPECT_EQ(ProductInfo::resolveImagePath(folder, text(c.json)), want);
    }

    // Relative folders are checked the same way.
    EXPECT_EQ(ProductInfo::resolveImagePath(QStringLiteral("rel"), QStringLiteral("x.png")),
              QStringLiteral("rel/x.png"));
    // The folder is joined as written, so "." keeps its "./" prefix instead of being cleaned away.
    EXPECT_EQ(ProductInfo::resolveImagePath(QStringLiteral("."), QStringLiteral("x.png")),
              QStringLiteral("./x.png"));
    // Escaping is refused for a relative folder too, with an empty result.
    EXPECT_EQ(ProductInfo::resolveImagePath(QStringLiteral("rel"), QStringLiteral("../x.png")),
              QString());

    // The log is cleared first, so the count sees only this call, whose refusal logs exactly one
    // message naming the rejected path.
    testsupport::LogCapture::instance().clear();
    ProductInfo::resolveImagePath(folder, QStringLiteral("../x.png"));
    EXPECT_EQ(testsupport::LogCapture::instance().matching(QStringLiteral("../x.png")).size(), 1);
}

} // namespace
