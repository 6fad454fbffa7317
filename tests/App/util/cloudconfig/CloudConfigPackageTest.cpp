/*
 * Tests the cloud-config package helpers: extracting a zip flat into a folder, replacing a file by
 * rename, and downloading a zip or an image from the test HTTP server. The fixture gives each test
 * an emptied destination folder under the data root, with the input zip path beside it. A helper
 * reads a folder back as a map from relative path to bytes, so a whole result is checked in one
 * comparison. The extract cases run from one table, each starting from a freshly seeded folder and
 * a cleared log. Download tests poll for reports or folder contents because the helpers finish
 * asynchronously.
 */
#include "CloudConfigFixture.h"

#include <QBuffer>
#include <QDirIterator>

namespace cloudtest {
namespace {

using Files = QMap<QString, QByteArray>;

/// Every file directly or deeper in the folder, by path relative to it.
Files filesIn(const QString& folder) {
    // Keys are relative to the folder. A file flattened into the destination shows as its bare
    // name, while the contents of a blocking folder show as x.png/keep/.x.
    Files files;
    // Hidden is included so dot files such as keep/.x are counted. Subdirectories makes anything
    // written below the top level appear in the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

/// The zip with every entry's compression method set to one the reader does not know.
QByteArray withUnknownMethod(QByteArray zip) {
    // Patches both ZIP header kinds. The local file header has its 16-bit method field 8 bytes
    // after the signature start, and the central directory header has it at 10.
    for (const auto& [signature, offset] :
         {std::pair<QByteArray, int>{QByteArray("PK\x03\x04", 4), 8},
          std::pair<QByteArray, int>{QByteArray("PK\x01\x02", 4), 10}}) {
        // Scanning resumes 4 bytes on, past the signature just found, so each header is patched
        // once. indexOf returns -1 after the last match, which ends the loop.
        for (int at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            zip[at + offset] = char(12); // bzip2
            // The field is little-endian, so clearing the high byte makes the method exactly 12,
            // whatever it was before.
            zip[at + offset + 1] = 0;
        }
    }
    return zip;
}

class CloudPackageTest : public CloudConfigTest {
protected:
    // The base setup runs first so dataRoot is ready. The zip path sits in Cache beside dest, not
    // inside it, so the input zip never appears in filesIn(dest).
    void SetUp() override {
        CloudConfigTest::SetUp();
        dest = dataRoot() + QStringLiteral("/Cache/pkg");
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        zipPath = dataRoot() + QStringLiteral("/Cache/in.zip");
    }
    QString dest;
    QString zipPath;
};

// One extract scenario. skip is passed to extract unchanged, and a non-null logLine must match
// exactly one captured log line.
struct ExtractCase {
    const char* name;
    QByteArray zip;
    QString skip;
    Files before; // written into the destination first; a value "<dir>" blocks with a folder
    Files after;  // exactly the files afterwards
    const char* logLine;
};

TEST_F(CloudPackageTest, ExtractsFileEntriesFlatAndSkipsWhatItMust) {
    const QByteArray big(4096, 'z');
    const ExtractCase cases[] = {
        {"subfolders are flattened",
         makeZip({{"img/a/x.png", "X"}, {"y.png", "Y"}, {"deep/er/z.bin", "Z"}}),
         ".json",
         {},
         {{"x.png", "X"}, {"y.png", "Y"}, {"z.bin", "Z"}},
         nullptr},
        {"equal base names: the later wins",
         makeZip({{"a/x.png", "first"}, {"b/x.png", "second"}}),
         ".json",
         {{"x.png", "old"}},
         {{"x.png", "second"}},
         nullptr},
        {"json entries are skipped, whatever their case",
         makeZip({{"device.json", "{\"evil\":1}"}, {"sub/UP.JSON", "{}"}, {"p.png", "P"}}),
         ".json",
         {{"device.json", "mine"}},
         {{"device.json", "mine"}, {"p.png", "P"}},
         nullptr},
        {"a skip text names several suffixes",
         makeZip({{"a.txt", "T"}, {"b.json", "J"}, {"c.png", "C"}, {"noext", "N"}}),
         ".json, txt",
         {},
         {{"c.png", "C"}, {"noext", "N"}},
         nullptr},
        {"an empty entry leaves an empty file",
         makeZip({{"empty.bin", ""}}),
         ".json",
         {{"empty.bin", "old"}},
         {{"empty.bin", ""}},
         "Empty file data for:"},
        {"link and folder entries are passed over",
         makeZip({{"l.png", "/etc/passwd", Entry::Link}, {"dir/", {}, Entry::Dir}, {"f", "F"}}),
         ".json",
         {},
         {{"f", "F"}},
         nullptr},
        {"a dot-dot name never names the parent",
         makeZip({{"a/..", "up"}, {"ok.png", "O"}}),
         ".json",
         {},
         {{"ok.png", "O"}},
         "Refused zip entry name for path:"},
        {"an undeletable target keeps what it holds",
         makeZip({{"x.png", "new"}, {"y.png", "Y"}}),
         ".json",
         {{"x.png", "<dir>"}},
         {{"x.png/keep/.x", ""}, {"y.png", "Y"}},
         "Failed to remove existing file:"},
        {"an unknown compression method extracts nothing",
         withUnknownMethod(makeZip({{"x.png", big}})),
         ".json",
         {{"x.png", "old"}},
         {{"x.png", "old"}},
         "Unreadable file data"},
        {"non-ASCII names keep their text",
         makeZip({{QStringLiteral("图片/鼠标.png"), "M"}}),
         ".json",
         {},
         {{QStringLiteral("鼠标.png"), "M"}},
         nullptr},
        {"no zip at all extracts nothing", "this is no zip", ".json", {}, {}, nullptr},
    };
    // Each case clears the log and rebuilds the destination, so no file or log line carries over
    // from the previous case.
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture::instance().clear();
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        for (auto it = c.before.begin(); it != c.before.end(); ++it) {
            // A "<dir>" value turns the target into a folder holding keep/.x. Removing it then
            // fails, which is why the expected map lists x.png/keep/.x.
            if (it.value() == "<dir>") {
                blockWithFolder(dest + QLatin1Char('/') + it.key());
                writeFile(dest + QLatin1Char('/') + it.key() + QStringLiteral("/keep/.x"), {});
            } else {
                writeFile(dest + QLatin1Char('/') + it.key(), it.value());
            }
        }
        writeFile(zipPath, c.zip);
        CloudConfigHelper::extract(zipPath, dest, c.skip);
        EXPECT_EQ(filesIn(dest), c.after);
        // These checks run for every case, not only the dot-dot one. Nothing may appear as up
        // beside dest, and no path under dest's parent may contain "..".
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(dest).path() + QStringLiteral("/up")));
        EXPECT_EQ(filesIn(QFileInfo(dest).path()).keys().filter(QStringLiteral("..")).size(), 0);
        // A case with a null logLine makes no log check at all.
        if (c.logLine) {
            EXPECT_EQ(log(QLatin1String(c.logLine)).size(), 1);
        }
    }
}

TEST_F(CloudPackageTest, RenameReplacesTheTargetButNotAnUndeletableOne) {
    const QString from = dest + QStringLiteral("/a.tmp");
    const QString to = dest + QStringLiteral("/a.png");
    writeFile(from, "new");
    writeFile(to, "old");
    CloudConfigHelper::renameFile(from, to);
    EXPECT_EQ(readFile(to), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(from));

    writeFile(from, "newer");
    // The file target is deleted and replaced by a folder, so renameFile meets a target it cannot
    // remove. The source must then stay put and exactly one failure line be logged.
    QFile::remove(to);
    blockWithFolder(to);
    CloudConfigHelper::renameFile(from, to);
    EXPECT_EQ(readFile(from), QByteArray("newer")) << "the source stays where it is";
    EXPECT_TRUE(QFileInfo(to).isDir());
    EXPECT_EQ(log(QStringLiteral("无法删除已存在的目标文件:")).size(), 1);
}

TEST_F(CloudPackageTest, DownloadZipExtractsRemovesItsFileAndReports) {
    // Only a.png is expected afterwards, so the download must both flatten img/ and leave out
    // device.json.
    serve("/pkg.zip", makeZip({{"img/a.png", "A"}, {"device.json", "{}"}}));
    // The 404 reply must end in a report with code 1 and an empty folder, and must leave dest
    // exactly as the first download left it.
    serve("/broken.zip", "gone", 404);
    Reports reports;
    CloudConfigHelper::downloadZip(url("/pkg.zip"), dest, reports.callback());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.list.size() == 1; }));
    EXPECT_EQ(reports.list[0].code, 0);
    EXPECT_EQ(reports.list[0].message, QStringLiteral("更新完成"));
    EXPECT_EQ(reports.list[0].folder, dest);
    EXPECT_EQ(filesIn(dest), (Files{{"a.png", "A"}}));

    CloudConfigHelper::downloadZip(url("/broken.zip"), dest, reports.callback());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.list.size() == 2; }));
    EXPECT_EQ(reports.list[1].code, 1);
    EXPECT_EQ(reports.list[1].message, QStringLiteral("下载失败"));
    EXPECT_TRUE(reports.list[1].folder.isEmpty());
    EXPECT_EQ(filesIn(dest), (Files{{"a.png", "A"}})) << "no error page is left or extracted";
    EXPECT_EQ(log(QStringLiteral("下载失败:")).size(), 1);

    // Without a report callback the package is still unpacked and its file removed.
    serve("/two.zip", makeZip({{"b.png", "B"}}));
    CloudConfigHelper::downloadZip(url("/two.zip"), dest, DeviceJsonCallback());
    const Files both{{"a.png", "A"}, {"b.png", "B"}};
    // The test polls the folder because no report arrives. b.png is added beside a.png rather than
    // replacing it, so extracting adds to what dest already holds.
    EXPECT_TRUE(testsupport::waitUntil([&] { return filesIn(dest) == both; }));
}

TEST_F(CloudPackageTest, TwoDownloadsIntoOneFolderKeepTheirFilesApart) {
    QByteArray first = makeZip({{"one.png", QByteArray(20000, '1')}});
    ScriptedReply held = ScriptedReply::text({});
    // The first reply sends its first 100 bytes and holds the rest until sendNextPart. This keeps
    // the first download open while the second runs to its end.
    held.parts = {first.left(100), first.mid(100)};
    held.holdParts = true;
    replies.insert("/first.zip", [held](const RecordedRequest&) { return held; });
    serve("/second.zip", makeZip({{"two.png", "2"}}));
    Reports reports;
    CloudConfigHelper::downloadZip(url("/first.zip"), dest, reports.callback());
    // Waiting for the first request makes sure the first download has started before the second is
    // issued into the same folder.
    ASSERT_TRUE(fixture.waitForRequests(1));
    CloudConfigHelper::downloadZip(url("/second.zip"), dest, reports.callback());
    // This first report can only come from the second download, because the first is still held.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.list.size() == 1; }));
    fixture.server.sendNextPart();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.list.size() == 2; }));
    // one.png arriving whole next to two.png shows that the two overlapping downloads did not
    // spoil each other's files.
    EXPECT_EQ(filesIn(dest), (Files{{"one.png", QByteArray(20000, '1')}, {"two.png", "2"}}));
}

TEST_F(CloudPackageTest, DownloadImageMovesTheFileInOnlyWhenTheTransferSucceeds) {
    const QString target = dest + QStringLiteral("/pic.png");
    writeFile(target, "old");
    serve("/pic.png", "new picture");
    serve("/missing.png", "no", 404);
    // The failing download runs first, against an existing target. The test waits for the failure
    // log and then for dest to hold a single file, and the old content must survive.
    CloudConfigHelper::downloadImage(url("/missing.png"), target);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !log(QStringLiteral("下载失败:")).isEmpty(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return filesIn(dest).size() == 1; }));
    EXPECT_EQ(filesIn(dest), (Files{{"pic.png", "old"}}));

    CloudConfigHelper::downloadImage(url("/pic.png"), target);
    // The test polls because the move into place happens only after the transfer completes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return readFile(target) == "new picture"; }));
    EXPECT_EQ(filesIn(dest), (Files{{"pic.png", "new picture"}}));
}

} // namespace
} // namespace cloudtest
