// The shared pages and first language packs as start-up places them from the built program
// folder: when a set is placed, kept or refused, the web server's link, the shape of the page
// texts the language merge reads, and the shipped UI texts and Qt translations.
#include "startup/SharedPages.h"
#include "LangHelper.h"
#include "config/BuildDefaults.h"
#include "qui/LanguageWorker.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"

#include "support/DataFiles.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

QString shipped() {
    return qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/pages");
}

// A file that cannot be opened reads as an empty array, so a missing file compares as empty
// instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testsupport::writeFile;

// A missing or unparsable version.json gives an empty object, so value("version") then turns into
// an empty string.
QJsonObject versionOf(const QString& folder) {
    return QJsonDocument::fromJson(readAll(folder + QStringLiteral("/version.json"))).object();
}

// The languages of a local.js read as the language merge reads them: everything after the
// variable up to the end must be the JSON object.
QJsonObject languagesOf(const QString& path) {
    // The pattern takes everything after "var __LOCAL__ =" up to the end, across lines. For "var
    // __LOCAL__ =\n{\"fr\": {...}}\n" the capture is "\n{\"fr\": {...}}\n", which parses because
    // JSON allows the surrounding whitespace. Any text after the object makes fromJson fail and
    // yields an empty object.
    const QString text = QString::fromUtf8(readAll(path));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("var __LOCAL__ =(.*)"),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(text);
    // A file without the variable counts as having no languages.
    if (!match.hasMatch())
        return QJsonObject();
    return QJsonDocument::fromJson(match.captured(1).toUtf8()).object();
}

// Each test gets its own temporary data root; pages() and link() ask SharedPages where the page
// set and the web server link belong under that root.
class SharedPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test stops here if the temporary root could not be made or the build did not lay out
        // the shipped pages.
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QFileInfo::exists(shipped() + QStringLiteral("/common/index.html")))
            << "the build lays out " << shipped().toStdString();
    }
    QString pages() const { return SharedPages::pageFolder(root.path()); }
    QString link() const { return SharedPages::webServerFolder(root.path()); }

    QTemporaryDir root;
};

TEST_F(SharedPagesTest, AFirstStartPlacesThePagesTheLinkAndTheLanguagePacks) {
    const SharedPages::Result result = SharedPages::place(shipped(), root.path());
    EXPECT_EQ(result.pages, SharedPages::Outcome::Placed);
    EXPECT_TRUE(result.webServerLinked);
    // The copied language packs are reported by file name, in this order.
    EXPECT_EQ(result.languageFiles, QStringList({"app_languages.json", "en.json", "zh.json"}));
    for (const char* file : {"index.html", "lang/local.js", "js/bridge.js", "css/app.css"})
        EXPECT_TRUE(QFileInfo::exists(pages() + QLatin1Char('/') + QLatin1String(file))) << file;
    // The placed set carries the program's own version in its version.json.
    EXPECT_EQ(versionOf(pages()).value(QStringLiteral("version")).toString(),
              QStringLiteral(PELORIN_VERSION));
    const QFileInfo webServer(link());
    ASSERT_TRUE(webServer.isSymLink());
    // The web server path is a link that resolves to the placed page folder.
    EXPECT_EQ(webServer.canonicalFilePath(), QFileInfo(pages()).canonicalFilePath());
    EXPECT_TRUE(QFileInfo::exists(link() + QStringLiteral("/index.html")));
    // The user's alone, as everything under the data root.
    EXPECT_EQ(QFile::permissions(pages() + QStringLiteral("/index.html")) & 0x0077, 0);

    // A second placement over an unchanged set reports Current, copies no language packs again,
    // and still reports the link as in place.
    const SharedPages::Result again = SharedPages::place(shipped(), root.path());
    EXPECT_EQ(again.pages, SharedPages::Outcome::Current);
    EXPECT_TRUE(again.webServerLinked);
    EXPECT_TRUE(again.languageFiles.isEmpty());
}

// Other users of the machine neither list nor read the placed pages: each folder of the set
// has mode 0700 and each file 0600, whatever the umask of the start.
TEST_F(SharedPagesTest, EveryPlacedFolderIsTheUsersAloneWithMode0700AndEveryFile0600) {
    // A umask of 022 would leave new files readable by group and others if the placement relied on
    // default modes. The old umask is restored right after, so later tests run with the start's
    // umask.
    const mode_t before = ::umask(022);
    const SharedPages::Result result = SharedPages::place(shipped(), root.path());
    ::umask(before);
    ASSERT_EQ(result.pages, SharedPages::Outcome::Placed);
    EXPECT_EQ(testsupport::modeOf(pages()), mode_t(0700));
    int folders = 0;
    int files = 0;
    // Hidden entries are walked too, and Subdirectories goes through the whole tree, so every
    // placed file and folder is checked.
    QDirIterator it(pages(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const bool folder = it.fileInfo().isDir();
        (folder ? folders : files) += 1;
        EXPECT_EQ(testsupport::modeOf(path), folder ? mode_t(0700) : mode_t(0600))
            << path.toStdString();
    }
    // Both counts above zero show that the loop actually checked entries.
    EXPECT_GT(folders, 0) << "the set has folders (lang, js, css)";
    EXPECT_GT(files, 0);
}

// Each row starts from a different set at the page path, places the shipped set over it, and
// checks the outcome, what is left of the old set and what sits beside it.
TEST_F(SharedPagesTest, ASetThereIsReplacedOnlyWhenOlderOrChangedNeverWhenNewer) {
    const QString ownVersion = QStringLiteral(PELORIN_VERSION);
    // The digest is read from the shipped set's version.json, so the "same version and content"
    // row matches the shipped set exactly.
    const QString ownDigest =
        versionOf(shipped() + QStringLiteral("/common")).value(QStringLiteral("digest")).toString();
    const QString outside = root.path() + QStringLiteral("/outside");
    // html is the folder holding the page folder. It is wiped before each row, so leftovers from
    // one row never reach the next.
    const QString html = QFileInfo(pages()).absolutePath();
    // Serves as the version file of an older set in several rows below.
    const QByteArray older = R"({"version": "0.0.1", "digest": "x"})";
    const struct {
        const char* name;
        QByteArray versionFile; // empty: none
        SharedPages::Outcome outcome;
        // In place of a set of an update with a marker file: what the row starts from.
        std::function<void()> prepare;
        // What else must hold after the placement.
        std::function<void()> check;
    } cases[] = {
        {"no version file", QByteArray(), SharedPages::Outcome::Placed, nullptr, nullptr},
        {"older", older, SharedPages::Outcome::Placed, nullptr, nullptr},
        {"same version, other content",
         QStringLiteral(R"({"version": "%1", "digest": "other"})").arg(ownVersion).toUtf8(),
         SharedPages::Outcome::Placed, nullptr, nullptr},
        {"same version and content",
         QStringLiteral(R"({"version": "%1", "digest": "%2"})").arg(ownVersion, ownDigest).toUtf8(),
         SharedPages::Outcome::Current, nullptr, nullptr},
        {"newer", R"({"version": "999.0.0", "digest": "x"})", SharedPages::Outcome::NewerThere,
         nullptr, nullptr},
        {"link to an outside folder", older, SharedPages::Outcome::Placed,
         [&] {
             // The page path becomes a link to a folder outside, which holds a marker, the older
             // version file and a css file of the user's own.
             QDir(outside).removeRecursively();
             writeFile(outside + QStringLiteral("/marker.txt"), "the user's own");
             writeFile(outside + QStringLiteral("/version.json"), older);
             writeFile(outside + QStringLiteral("/css/app.css"), "the user's own");
             // The folder holding the page path must exist before the link can be made in it.
             QDir().mkpath(html);
             ASSERT_TRUE(QFile::link(outside, pages()));
         },
         [&] {
             // Only the link went: the folder it led to keeps every file.
             EXPECT_FALSE(QFileInfo(pages()).isSymLink());
             EXPECT_EQ(readAll(outside + QStringLiteral("/marker.txt")),
                       QByteArray("the user's own"));
             EXPECT_EQ(readAll(outside + QStringLiteral("/css/app.css")),
                       QByteArray("the user's own"));
             EXPECT_EQ(readAll(outside + QStringLiteral("/version.json")), older);
         }},
        {"leftover of a killed placement", older, SharedPages::Outcome::Placed,
         [&] {
             // Killed between the two renames: the old set aside, the new copy not in place.
             const QString old = html + QStringLiteral("/.common-old-1700000000000");
             // The set aside under its ".common-old-" name holds a marker, an older version and a
             // French text merged into its local.js.
             writeFile(old + QStringLiteral("/marker.txt"), "set of an update");
             writeFile(old + QStringLiteral("/version.json"), older);
             writeFile(old + QStringLiteral("/lang/local.js"),
                       "var __LOCAL__ =\n{\"fr\": {\"retry\": \"Recharger\"}}\n");
             // A half copy under a ".common-new-" name, beside an earlier half copy under another
             // name; the row expects neither to remain after placement.
             writeFile(html + QStringLiteral("/.common-new-1700000000000/index.html"), "half");
             // And what an earlier kill during a copy left.
             writeFile(html + QStringLiteral("/.common-new-1600000000000/css/app.css"), "half");
         },
         [&] {
             // The languages the backend merged into the old set came along.
             EXPECT_EQ(languagesOf(pages() + QStringLiteral("/lang/local.js"))
                           .value(QStringLiteral("fr"))
                           .toObject()
                           .value(QStringLiteral("retry")),
                       QStringLiteral("Recharger"));
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Removing the page path as a file first takes away a link left by the previous row
        // without touching the folder it led to; removeRecursively then clears html.
        QFile::remove(pages());
        QDir(html).removeRecursively();
        // Rows without their own preparation get a plain set with a marker and, unless versionFile
        // is empty, that version file.
        if (row.prepare) {
            row.prepare();
        } else {
            writeFile(pages() + QStringLiteral("/marker.txt"), "set of an update");
            if (!row.versionFile.isEmpty())
                writeFile(pages() + QStringLiteral("/version.json"), row.versionFile);
        }
        const SharedPages::Result result = SharedPages::place(shipped(), root.path());
        EXPECT_EQ(result.pages, row.outcome);
        // Only a Placed outcome means the shipped set replaced what was there.
        const bool replaced = row.outcome == SharedPages::Outcome::Placed;
        // In a plain row the marker survives only when the set is kept. Prepared rows never have a
        // marker at the page path after placement, since the link row's link is replaced and the
        // leftover row starts with no set there.
        if (!row.prepare)
            EXPECT_EQ(QFileInfo::exists(pages() + QStringLiteral("/marker.txt")), !replaced);
        else
            EXPECT_FALSE(QFileInfo::exists(pages() + QStringLiteral("/marker.txt")));
        // The row sets have no index.html, so index.html exists only when the shipped set was
        // placed.
        EXPECT_EQ(QFileInfo::exists(pages() + QStringLiteral("/index.html")), replaced);
        // No copy or old set is left beside it.
        EXPECT_EQ(QDir(html).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                       QDir::System),
                  QStringList{QStringLiteral("common")});
        // Row-specific checks run last, after the shared checks above.
        if (row.check)
            row.check();
    }
}

TEST_F(SharedPagesTest, TheLanguagesTheBackendMergedStayWhenANewerSetIsPlaced) {
    // Version 0.0.1 makes the set count as older, so placement replaces it.
    writeFile(pages() + QStringLiteral("/version.json"), R"({"version": "0.0.1"})");
    writeFile(
        pages() + QStringLiteral("/lang/local.js"),
        "var __LOCAL__ =\n{\"fr\": {\"retry\": \"Recharger\"}, \"en\": {\"retry\": \"old\"}}\n");
    // The old local.js holds a French text the shipped set lacks and an English text the shipped
    // set overrides.
    ASSERT_EQ(SharedPages::place(shipped(), root.path()).pages, SharedPages::Outcome::Placed);
    const QJsonObject languages = languagesOf(pages() + QStringLiteral("/lang/local.js"));
    EXPECT_EQ(languages.value(QStringLiteral("fr")).toObject().value(QStringLiteral("retry")),
              QStringLiteral("Recharger"));
    // The shipped texts win over the old set's for the languages the set ships.
    EXPECT_EQ(languages.value(QStringLiteral("en")).toObject().value(QStringLiteral("retry")),
              QStringLiteral("Reload"));
}

// An English pack the backend wrote and a real folder at the web server path are already there
// before placement.
TEST_F(SharedPagesTest, LanguagePacksAndAWebServerFolderThereAreLeftAlone) {
    writeFile(root.path() + QStringLiteral("/config/language/en.json"),
              R"({"wsb": "from backend"})");
    writeFile(link() + QStringLiteral("/index.html"), "own web server pages");
    const SharedPages::Result result = SharedPages::place(shipped(), root.path());
    // en.json already exists, so it is not copied and is missing from the list.
    EXPECT_EQ(result.languageFiles, QStringList({"app_languages.json", "zh.json"}));
    EXPECT_EQ(readAll(root.path() + QStringLiteral("/config/language/en.json")),
              QByteArray(R"({"wsb": "from backend"})"));
    // A real folder at the link path is not replaced, so no link is reported.
    EXPECT_FALSE(result.webServerLinked);
    EXPECT_EQ(readAll(link() + QStringLiteral("/index.html")), QByteArray("own web server pages"));

    // A link that leads nowhere is made anew.
    QDir(link()).removeRecursively();
    // A link to a path that does not exist is treated as absent and is made again to point at the
    // pages.
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/gone"), link()));
    EXPECT_TRUE(SharedPages::place(shipped(), root.path()).webServerLinked);
    EXPECT_TRUE(QFileInfo::exists(link() + QStringLiteral("/index.html")));
}

// A program folder with no pages yields NotShipped, makes no link and creates no page folder.
TEST_F(SharedPagesTest, AProgramFolderWithoutPagesPlacesNothing) {
    const SharedPages::Result result =
        SharedPages::place(root.path() + QStringLiteral("/nothing"), root.path());
    EXPECT_EQ(result.pages, SharedPages::Outcome::NotShipped);
    EXPECT_FALSE(result.webServerLinked);
    EXPECT_FALSE(QFileInfo::exists(pages()));
}

TEST_F(SharedPagesTest, ABackendLanguageMergedIntoTheShippedTextsKeepsChineseAndEnglish) {
    ASSERT_EQ(SharedPages::place(shipped(), root.path()).pages, SharedPages::Outcome::Placed);
    const QString localJs = pages() + QStringLiteral("/lang/local.js");
    const QByteArray text = readAll(localJs);
    // Exactly the merge's shape: the variable, the object, nothing after it.
    ASSERT_TRUE(text.startsWith("var __LOCAL__ =")) << text.left(40).toStdString();
    // Ending in the closing brace means nothing follows the object, the shape the merge expects.
    EXPECT_TRUE(text.trimmed().endsWith('}'));
    const QJsonObject shippedLanguages = languagesOf(localJs);
    ASSERT_TRUE(shippedLanguages.value(QStringLiteral("zh")).isObject());
    ASSERT_TRUE(shippedLanguages.value(QStringLiteral("en")).isObject());
    // Both languages have every text.
    EXPECT_EQ(shippedLanguages.value(QStringLiteral("zh")).toObject().keys(),
              shippedLanguages.value(QStringLiteral("en")).toObject().keys());

    // The backend merge adds a German text to the placed local.js; the zh and en objects must come
    // out exactly as shipped.
    ASSERT_TRUE(LanguageWorker::writeLocalJs(
        QStringLiteral("de"), QJsonObject{{QStringLiteral("retry"), QStringLiteral("Neu laden")}},
        {localJs}));
    const QJsonObject merged = languagesOf(localJs);
    EXPECT_EQ(merged.value(QStringLiteral("de")).toObject().value(QStringLiteral("retry")),
              QStringLiteral("Neu laden"));
    EXPECT_EQ(merged.value(QStringLiteral("zh")), shippedLanguages.value(QStringLiteral("zh")));
    EXPECT_EQ(merged.value(QStringLiteral("en")), shippedLanguages.value(QStringLiteral("en")));
}

TEST_F(SharedPagesTest, TheShippedUiPacksListZhAndEnWithEmptyMd5AndHaveEveryText) {
    const QString language = shipped() + QStringLiteral("/language/");
    const QJsonArray list =
        QJsonDocument::fromJson(readAll(language + QStringLiteral("app_languages.json"))).array();
    // The shipped list holds exactly two packs, zh first and then en.
    ASSERT_EQ(list.size(), 2);
    QStringList codes;
    for (const QJsonValue& item : list) {
        codes << item.toObject().value(QStringLiteral("languageCode")).toString();
        // Each shipped entry has an empty md5 string.
        EXPECT_EQ(item.toObject().value(QStringLiteral("md5")).toString(), QString());
        EXPECT_FALSE(item.toObject().value(QStringLiteral("languageName")).toString().isEmpty());
    }
    EXPECT_EQ(codes, QStringList({"zh", "en"}));
    const QJsonObject zh =
        QJsonDocument::fromJson(readAll(language + QStringLiteral("zh.json"))).object();
    const QJsonObject en =
        QJsonDocument::fromJson(readAll(language + QStringLiteral("en.json"))).object();
    ASSERT_FALSE(zh.isEmpty());
    // Both packs must have the same keys, and every English text must be non-empty.
    EXPECT_EQ(zh.keys(), en.keys());
    for (const QString& key : en.keys())
        EXPECT_FALSE(en.value(key).toString().isEmpty()) << key.toStdString();

    // The texts load through the text store (whose parser refuses escaped quotes).
    LangHelper::loadLangJson(language, QStringLiteral("en"));
    EXPECT_EQ(LangHelper::getUIString(QStringLiteral("wsb"), QStringLiteral("无设备")),
              QStringLiteral("No device"));
    EXPECT_EQ(LangHelper::getUIString(QStringLiteral("rjsz"), QStringLiteral("软件设置")),
              QStringLiteral("Settings"));
    LangHelper::loadLangJson(language, QStringLiteral("zh"));
    // After zh is loaded, the same key gives the Chinese text even with an empty second argument.
    EXPECT_EQ(LangHelper::getUIString(QStringLiteral("wsb"), QString()), QStringLiteral("无设备"));
}

TEST_F(SharedPagesTest, TheEnglishTranslationResourceTranslatesTheNativeCaptionsAndZhUndoesIt) {
    // The English translation must be built into the Qt resources for the checks below to mean
    // anything.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/resource/translations/en.qm")));
    QUIHelper::setTranslator(QStringLiteral("en"));
    EXPECT_EQ(QCoreApplication::translate("TUI", "找回密码"), QStringLiteral("Reset password"));
    EXPECT_EQ(QCoreApplication::translate("ShortcutkeyDialog", "取消"), QStringLiteral("Cancel"));
    // Setting zh makes translate return the Chinese source texts again.
    QUIHelper::setTranslator(QStringLiteral("zh"));
    EXPECT_EQ(QCoreApplication::translate("TUI", "找回密码"), QStringLiteral("找回密码"));
}

} // namespace
