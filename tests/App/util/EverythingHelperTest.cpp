/*
 * Tests EverythingHelper against recording plug-ins: Ambrel adds a line per call to calls, answers
 * searches with hits, and can report itself unavailable or not loaded. Searches of kind 1 go to
 * installed programs instead, taken from a software source or desktop entries. filterResults,
 * process start-up and the shared obtain/instance pair are checked on their own.
 */
#include "util/EverythingHelper.h"
#include "RecordingSearch.h"
#include "support/LogCapture.h"
#include "util/AppHelper.h"
#include "util/WordLists.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

class EverythingHelperTest : public ::testing::Test {
protected:
    // Each test starts with an empty log and an empty auto-keyword list, and the data root's
    // config folder exists for the keyword file.
    void SetUp() override {
        LogCapture::instance().clear();
        WordLists::instance()->autoKeywords.clear();
        QDir().mkpath(AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config"));
        WordLists::instance()->autoKeywords.setPath(QStringLiteral("/config/autokeywords.json"));
    }
    // Each test gets a fresh plug-in with an empty call list.
    Ambrel plugin;
};

TEST_F(EverythingHelperTest, EachKindHandsItsQueryAndRegexFlag) {
    struct Case {
        int type;
        QString query;
        bool regex;
    };
    // Kinds 2 and 3 add file: and folder: prefixes, and folder searches drop the regex; kinds 4 to
    // 9 add a file-ending group; 10 and -1 fall back to the plain kind 0 pattern.
    const Case cases[] = {
        {0, QStringLiteral(".*kw.*"), true},
        {2, QStringLiteral("file:.*kw.*"), true},
        {3, QStringLiteral("folder:kw"), false},
        {4, QStringLiteral(".*kw.*\\.(doc|docx)"), true},
        {5, QStringLiteral(".*kw.*\\.(ppt|pptx)"), true},
        {6, QStringLiteral(".*kw.*\\.(xls|xlsx)"), true},
        {7, QStringLiteral(".*kw.*\\.(jpg|jpeg|png|gif)"), true},
        {8, QStringLiteral(".*kw.*\\.(mp3|wav|mp4|avi)"), true},
        {9, QStringLiteral(".*kw.*\\.(zip|rar|7z)"), true},
        {10, QStringLiteral(".*kw.*"), true},
        {-1, QStringLiteral(".*kw.*"), true},
    };
    EverythingHelper helper(&plugin);
    for (const Case& c : cases) {
        plugin.calls.clear();
        // Arguments are page, keyword, kind and page size; page 2 of 20 gives offset 40. Every
        // search checks availability and refreshes the index before setting limits, regex mode and
        // query.
        helper.search(2, QStringLiteral("kw"), c.type, 20);
        const QStringList expected{QStringLiteral("isAvailable"),
                                   QStringLiteral("updateIndex:0"),
                                   QStringLiteral("setMax:20"),
                                   QStringLiteral("setOffset:40"),
                                   QStringLiteral("setRegex:%1").arg(c.regex),
                                   QStringLiteral("search:") + c.query};
        EXPECT_EQ(plugin.calls, expected) << "type " << c.type;
    }
}

TEST_F(EverythingHelperTest, KeywordGoesIntoTheQueryUnchanged) {
    EverythingHelper helper(&plugin);
    SearchResult hit;
    hit.fullPath = QStringLiteral("/x/a.doc");
    plugin.hits = {hit};
    // Regex characters and a '%2' in the keyword stay literal in the query; the plug-in's hit
    // comes back as given.
    const QList<SearchResult> results = helper.search(0, QStringLiteral("a|b %2"), 4, 5);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).fullPath, hit.fullPath);
    EXPECT_EQ(plugin.calls.last(), QStringLiteral("search:.*a|b %2.*\\.(doc|docx)"));
}

TEST_F(EverythingHelperTest, NothingToAskOrNobodyToAsk) {
    EverythingHelper helper(&plugin);
    EXPECT_TRUE(helper.search(0, QString(), 0, 20).isEmpty());
    EXPECT_EQ(plugin.calls,
              (QStringList{QStringLiteral("isAvailable"), QStringLiteral("updateIndex:0")}))
        << "an empty keyword still checks the engine and refreshes the index";

    plugin.calls.clear();
    // An unavailable plug-in stops each of the three calls after its one availability check; each
    // call also logs the unavailable warning and tries, and fails, to start the engine program,
    // giving three of each message.
    plugin.available = false;
    LogCapture::instance().clear();
    EXPECT_TRUE(helper.search(0, QStringLiteral("kw"), 0, 20).isEmpty());
    EXPECT_EQ(helper.startSearch(QStringLiteral("kw")), -1);
    EXPECT_FALSE(helper.updateIndex(true));
    EXPECT_EQ(plugin.calls,
              (QStringList{QStringLiteral("isAvailable"), QStringLiteral("isAvailable"),
                           QStringLiteral("isAvailable")}));
    const QStringList lines = LogCapture::instance().lines();
    EXPECT_EQ(lines.filter(QStringLiteral("超级搜索服务不可用")).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("Failed to start the process Everything.exe.")).size(), 3)
        << "the engine program is neither running nor beside the program";

    OtherSearch other;
    // An interface that isn't the expected class still counts as loaded but is never called, and
    // nothing about the engine is logged.
    EverythingHelper wrongClass(&other);
    EXPECT_TRUE(wrongClass.isLoadDllOk);
    LogCapture::instance().clear();
    EXPECT_TRUE(wrongClass.search(0, QStringLiteral("kw"), 0, 20).isEmpty());
    EXPECT_EQ(wrongClass.startSearch(QStringLiteral("kw")), -1);
    EXPECT_FALSE(wrongClass.updateIndex(false));
    EXPECT_TRUE(other.calls.isEmpty());
    EXPECT_TRUE(LogCapture::instance().lines().filter(QStringLiteral("Everything")).isEmpty());
}

TEST_F(EverythingHelperTest, StartSearchForwardsAndSignalsComeThroughWhenLoaded) {
    EverythingHelper helper(&plugin);
    ASSERT_TRUE(helper.isLoadDllOk);
    QSignalSpy finished(&helper, &EverythingHelper::searchFinishedEx);
    QSignalSpy progress(&helper, &EverythingHelper::searchProgress);
    QSignalSpy errors(&helper, &EverythingHelper::error);
    // startSearch returns 1 and hands the keyword to the plug-in.
    EXPECT_EQ(helper.startSearch(QStringLiteral("kw")), 1);
    EXPECT_EQ(plugin.calls.last(), QStringLiteral("startSearch:kw"));

    SearchResult hit;
    hit.fullPath = QStringLiteral("/tmp/hit.txt");
    // The spies' counts right after these emits show the helper passes the plug-in's signals on
    // directly.
    emit plugin.searchFinishedEx({hit});
    emit plugin.searchProgress(3, 9);
    emit plugin.error(QStringLiteral("boom"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<QList<SearchResult>>().at(0).fullPath, hit.fullPath);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress.at(0).at(1).toInt(), 9);
    EXPECT_EQ(errors.size(), 0) << "errors are only logged";
    EXPECT_EQ(LogCapture::instance().matching(QStringLiteral("errorSlot")).size(), 1);

    Ambrel unloaded;
    // With loadOk false the helper connects none of the plug-in's signals.
    unloaded.loadOk = false;
    EverythingHelper notConnected(&unloaded);
    QSignalSpy none(&notConnected, &EverythingHelper::searchStarted);
    emit unloaded.searchStarted();
    EXPECT_EQ(none.size(), 0);
}

class ProgramSearchTest : public EverythingHelperTest {
protected:
    // Adds a real 16×8 red PNG and a file ending in .docx that holds no document.
    void SetUp() override {
        EverythingHelperTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        QImage red(16, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        picture = dir.filePath(QStringLiteral("icon.png"));
        ASSERT_TRUE(red.save(picture));
        document = dir.filePath(QStringLiteral("notes.docx"));
        QFile doc(document);
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        doc.write("PK not really");
    }
    QTemporaryDir dir;
    QString picture;
    QString document;
};

TEST_F(ProgramSearchTest, IconsArePngsOfPicturesAndNothingForDocuments) {
    EverythingHelper helper(&plugin);
    const QByteArray png = QByteArray::fromBase64(helper.iconBase64(picture).toLatin1());
    const QImage icon = QImage::fromData(png, "PNG");
    // A picture becomes a 64×64 PNG, base64-encoded; a non-picture or a missing file gives empty
    // text.
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(32, 32), QColor(Qt::red));
    EXPECT_TRUE(helper.iconBase64(document).isEmpty());
    EXPECT_TRUE(helper.iconBase64(dir.filePath(QStringLiteral("missing.png"))).isEmpty());
}

TEST_F(ProgramSearchTest, ProgramsMatchByPatternAnyCaseAndKnownOnesAreChecked) {
    EverythingHelper helper(&plugin);
    // The source replaces the system's program list; each entry gives a name and an icon path.
    helper.setSoftwareSource([this] {
        return QVector<SoftwareInfo>{{QStringLiteral("Pelorin Writer"), picture, QString()},
                                     {QStringLiteral("Pelorin Writer Pro"), document, QString()},
                                     {QStringLiteral("Other"), picture, QString()}};
    });
    KeywordVO known;
    known.keyword = QStringLiteral("Pelorin Writer");
    ASSERT_TRUE(WordLists::instance()->autoKeywords.add(known));

    // Kind 1 matches program names as a case-insensitive pattern, keeps the source order, marks a
    // program checked when an auto-keyword equals its name, and builds icons only from pictures.
    const QList<SearchResult> results = helper.search(0, QStringLiteral("writer"), 1, 20);
    EXPECT_EQ(plugin.calls.filter(QStringLiteral("search:")).size(), 0)
        << "installed programs are not asked of the plug-in";
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).name, QStringLiteral("Pelorin Writer"));
    EXPECT_TRUE(results.at(0).checked);
    EXPECT_FALSE(results.at(0).icon.isEmpty());
    EXPECT_EQ(results.at(0).iconPath, picture);
    EXPECT_EQ(results.at(1).name, QStringLiteral("Pelorin Writer Pro"));
    EXPECT_FALSE(results.at(1).checked) << "only an exact keyword counts";
    EXPECT_TRUE(results.at(1).icon.isEmpty());

    EXPECT_TRUE(helper.searchPrograms(QStringLiteral("(")).isEmpty()) << "an invalid pattern";
}

TEST_F(ProgramSearchTest, InstalledProgramsComeFromDesktopEntries) {
    // Without a software source, programs come from .desktop files under
    // XDG_DATA_HOME/applications, so the test needs that variable set; the entry's Name and Icon
    // become name and iconPath.
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    QFile entry(apps + QStringLiteral("/pelorin-fixture-zq.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Zqxfixture Notes\nExec=/bin/true\nIcon=" +
                picture.toUtf8() + "\n");
    entry.close();

    EverythingHelper helper(&plugin);
    const QList<SearchResult> results = helper.searchPrograms(QStringLiteral("ZQXFIXTURE"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).name, QStringLiteral("Zqxfixture Notes"));
    EXPECT_EQ(results.at(0).iconPath, picture);
    EXPECT_FALSE(results.at(0).icon.isEmpty());
}

TEST(EverythingFilterTest, KeepsTheKindAsked) {
    SearchResult doc;
    doc.fileName = QStringLiteral("a.docx");
    doc.isFile = true;
    SearchResult upper;
    upper.fileName = QStringLiteral("B.DOC");
    upper.isFile = true;
    SearchResult folder;
    folder.fileName = QStringLiteral("dir");
    folder.isFolder = true;
    const QList<SearchResult> all{doc, upper, folder};
    // Kind 0 keeps all, 2 only files, 3 only folders, 4 files ending .doc or .docx compared with
    // case; kind 1 and unknown kinds such as 12 keep nothing.
    EXPECT_EQ(EverythingHelper::filterResults(all, 0).size(), 3);
    EXPECT_EQ(EverythingHelper::filterResults(all, 2).size(), 2);
    EXPECT_EQ(EverythingHelper::filterResults(all, 3).size(), 1);
    const QList<SearchResult> docs = EverythingHelper::filterResults(all, 4);
    ASSERT_EQ(docs.size(), 1) << "endings compare with case";
    EXPECT_EQ(docs.at(0).fileName, doc.fileName);
    EXPECT_TRUE(EverythingHelper::filterResults(all, 1).isEmpty());
    EXPECT_TRUE(EverythingHelper::filterResults(all, 12).isEmpty());
}

TEST(EverythingProcessTest, RunningProcessOrProgramBesideUs) {
    // The cast picks the constructor taking the interface pointer; process checks need no plug-in.
    EverythingHelper helper(static_cast<EverythingInterface*>(nullptr));
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // A running process with the given name, here the test program itself, is enough; otherwise
    // the program path is started, which fails for a missing path and succeeds for an
    // owner-executable script.
    EXPECT_TRUE(helper.ensureProcessRunning(self, QStringLiteral("no/such/program")));
    EXPECT_FALSE(helper.ensureProcessRunning(QStringLiteral("pelorin-not-running"),
                                             QStringLiteral("no/such/program")));

    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("engine.sh"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(helper.ensureProcessRunning(QStringLiteral("pelorin-not-running"), program));
}

TEST(EverythingPluginTest, TheSharedHelperLoadsThePluginFileOnce) {
    // No shared helper exists before obtain, so nothing earlier in the run may call obtain.
    EXPECT_EQ(EverythingHelper::instance(), nullptr);
    // obtain creates the shared helper on first call and returns the same one afterwards.
    EverythingHelper* helper = EverythingHelper::obtain();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(EverythingHelper::obtain(), helper);
    EXPECT_TRUE(helper->isLoadDllOk);
    // The stand-in plug-in file is not the search plug-in class the helper expects.
    EXPECT_TRUE(helper->search(0, QStringLiteral("kw"), 0, 20).isEmpty());
    delete helper;
    EXPECT_EQ(EverythingHelper::instance(), nullptr);
}

} // namespace
