/*
 * Exercises PakageHelperDialog's static parsers, device lookup, resource pull, cleaning, folder
 * opening and log view against a scratch app data folder that SetUp wipes and rebuilds. Device
 * questions go to ToolFactory, a process-wide singleton. It records every context it is asked
 * about and matches only its chosen vendor id. It also hangs a listener on each context whose
 * stopListen call counts that context's destruction. HttpFixture captures the requests of the
 * headless pull, and a RecordingLauncher records the URLs the dialog asks to open. The singleton
 * and the current device are shared across tests, so SetUp and TearDown reset both.
 */
#include "support/DeviceDoubles.h"
#include "support/HttpFixture.h"
#include "support/RecordingDesktop.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/ProductInfo.h"
#include "form/dialog/PakageHelperDialog.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QUrl>
#include <QWriteLocker>

#include <gtest/gtest.h>

#include <atomic>

using testhttp::HttpFixture;

namespace {

// Every file the tests create or check lives below this folder.
QString root() {
    return AppHelper::instance()->GetAppDataPath();
}
QString html() {
    return root() + QStringLiteral("/assets/html");
}

/// Counts the contexts whose listener was stopped: only a context's destructor stops it here.
std::atomic<int> stoppedListeners{0};

/// The tool's one factory, which sees every question and matches the ids it was given, with
/// what it saw.
struct ToolFactory {
    // The function-local static is built on first use and lives for the whole process, so its
    // records must be cleared per test.
    static ToolFactory& instance() {
        static ToolFactory tool;
        return tool;
    }
    ToolFactory() {
        // Runs for each context the dialog builds; the identifiers are recorded before matching,
        // so rejected contexts appear in seen too.
        factory.matching = [this](DeviceContext* context) {
            seen.push_back({context->device->vendorId, context->device->productId,
                            context->device->model, context->device->usagePage});
            // Something a plain delete would miss releasing; its stop tells the context went.
            if (!context->listener) {
                // Attached only when the context has none, so a context asked about twice gets a
                // single recorder.
                auto* listener = new testsupport::ListenerRecorder(context);
                listener->onCall = [](const testsupport::DeviceCall& call) {
                    if (call.handler == QStringLiteral("stopListen"))
                        ++stoppedListeners;
                };
                context->listener = listener;
            }
            // Only the vendor id decides the match; product id, model and usage page are recorded
            // but ignored.
            if (context->device->vendorId != matchVid)
                return false;
            // A match points both product fields at the shared product and deviceIdent at the
            // shared ident, so tests can compare addresses.
            context->product = context->productInfo = &product;
            context->deviceIdent = &ident;
            return true;
        };
    }
    int initialized() const { return factory.count(QStringLiteral("initialize")); }

    struct Seen {
        int vid, pid, model, usagePage;
    };
    testsupport::FactoryRecorder factory{QStringLiteral("Tool Factory")};
    std::vector<Seen> seen;
    // Equal to the vendor id the tests type, so those lookups match while others such as 0x1111 do
    // not.
    int matchVid = 0x248a;
    ProductInfo product;
    DeviceIdentification ident;
};

class PakageHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ToolFactory& factory = ToolFactory::instance();
        factory.seen.clear();
        factory.factory.clear();
        stoppedListeners = 0;
        // The whole data root goes, so no file from an earlier test can satisfy a later one.
        QDir(root()).removeRecursively();
        QDir().mkpath(PakageHelperDialog::languageFolder());
        QDir().mkpath(html());
        // A current device left by another test would change what the dialog shows and opens.
        RunEnv::setCurrentDevice(nullptr);
    }
    void TearDown() override { RunEnv::setCurrentDevice(nullptr); }

    // Creates parent folders and truncates; a failed open aborts only this helper, not the calling
    // test.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The launcher records file URLs, while the expectations are local paths.
    static QString localPath(const QString& url) { return QUrl(url).toLocalFile(); }
};

// Hex reading takes an optional 0x prefix and either letter case; text that is not a number gives
// 0 in both readers.
TEST_F(PakageHelperTest, TypedIdentifiersReadWithOrWithoutPrefix) {
    EXPECT_EQ(PakageHelperDialog::readHex(QStringLiteral("0x1A")),
              PakageHelperDialog::readHex(QStringLiteral("1A")));
    EXPECT_EQ(PakageHelperDialog::readHex(QStringLiteral("1a")), 0x1a);
    EXPECT_EQ(PakageHelperDialog::readHex(QStringLiteral("0xff03")), 0xff03);
    EXPECT_EQ(PakageHelperDialog::readHex(QStringLiteral("zz")), 0);
    EXPECT_EQ(PakageHelperDialog::readDecimal(QStringLiteral("abc")), 0);
    EXPECT_EQ(PakageHelperDialog::readDecimal(QStringLiteral("12")), 12);
}

TEST_F(PakageHelperTest, AnUnmatchedContextIsFreedAMatchedOneBecomesCurrent) {
    ToolFactory& factory = ToolFactory::instance();
    EXPECT_EQ(PakageHelperDialog::findProduct(0x1111, 0x22, 3, 0xff00), nullptr);
    // The listener is stopped only when its context is destroyed, so a count of one shows the
    // rejected context was freed.
    EXPECT_EQ(stoppedListeners, 1) << "the unmatched context was destroyed";
    EXPECT_EQ(RunEnv::currentDevice, nullptr);
    EXPECT_EQ(factory.initialized(), 1);

    PakageHelperDialog dialog;
    // The vendor id is read as hex with its prefix, "8266" is read as hex 0x8266, the model as
    // decimal 7 and "ff02" as 0xff02. The info label repeats the typed texts unchanged.
    dialog.setDevice(QStringLiteral("0x248a"), QStringLiteral("8266"), QStringLiteral("7"),
                     QStringLiteral("ff02"), QStringLiteral("acme"));
    DeviceContext* current = RunEnv::currentDevice;
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->productInfo, &factory.product);
    EXPECT_EQ(current->device->productId, 0x8266);
    EXPECT_EQ(current->device->model, 7);
    EXPECT_EQ(current->device->usagePage, 0xff02);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lbDeviceInfo"))->text(),
              QStringLiteral("VID: 0x248a, PID: 8266, Model: 7, usagePage: ff02"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lbProductInfo"))->text(),
              factory.product.dump());

    // Vendor id 1 does not match, so only the product label changes, to the not-found text.
    dialog.setDevice(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("x"), QString(),
                     QString());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lbProductInfo"))->text(),
              QStringLiteral("!!! 没有找到对应的设备, 请检查设置"));
    EXPECT_EQ(RunEnv::currentDevice, current) << "a failed look keeps the current device";
}

TEST_F(PakageHelperTest, HeadlessPullAsksForPage0xFF03AndSendsThreeRequests) {
    HttpFixture fixture;
    ToolFactory& factory = ToolFactory::instance();
    // The model "12" is read as decimal while both ids are read as hex, as the seen entry shows.
    PakageHelperDialog::retrieveResources(QStringLiteral("0x248a"), QStringLiteral("0x8266"),
                                          QStringLiteral("12"), QStringLiteral("acme"));
    ASSERT_EQ(factory.seen.size(), 1u);
    // The headless pull always asks for usage page 0xff03, whatever page the dialog would
    // otherwise use.
    EXPECT_EQ(factory.seen[0].usagePage, 0xff03);
    EXPECT_EQ(factory.seen[0].pid, 0x8266);
    EXPECT_EQ(factory.seen[0].model, 12);
    ASSERT_NE(RunEnv::currentDevice, nullptr);
    ASSERT_TRUE(fixture.waitForRequests(3));
    QStringList paths;
    for (const auto& request : fixture.server.requests)
        paths << QString::fromUtf8(request.path());
    // The three requests may arrive in any order, so the paths are sorted before comparing.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/api/api-product/applicationLanguage/getLanguages",
                                  "/api/api-product/applicationLanguage/mainAppIdLanguages",
                                  "/api/api-product/customerProduct/productsByTenantName"}));
    // Picks the body of whichever request went to getLanguages; that body must name the product id
    // in its 0x form.
    const QByteArray pageList = fixture.server.requests.at(0).path().contains("getLanguages")
                                    ? fixture.server.requests.at(0).body
                                : fixture.server.requests.at(1).path().contains("getLanguages")
                                    ? fixture.server.requests.at(1).body
                                    : fixture.server.requests.at(2).body;
    EXPECT_TRUE(pageList.contains("0x8266")) << pageList.toStdString();
}

TEST_F(PakageHelperTest, CleaningDeletesListsAndObjectsButKeepsArraysAndBrokenFiles) {
    const QString folder = PakageHelperDialog::languageFolder();
    // The two language list files are removed whatever they hold: an array and non-JSON text both
    // go.
    write(folder + "/app_languages.json", "[1]");
    write(folder + "/h5_languages.json", "not json");
    write(folder + "/zh.json", R"({"a":"中"})");
    write(folder + "/en.json", R"({"a":"en"})");
    // Any other file is removed only when it parses as a JSON object; arrays and unparsable files
    // such as broken.json stay.
    write(folder + "/list.json", R"(["kept"])");
    write(folder + "/broken.json", R"({"a":)");
    PakageHelperDialog dialog;
    dialog.findChild<QPushButton*>(QStringLiteral("btnCleanResource"))->click();
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"broken.json", "list.json"}));

    // A second clean on an empty folder must run without error and leave it empty.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    dialog.findChild<QPushButton*>(QStringLiteral("btnCleanResource"))->click();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

struct FolderCase {
    const char* title;
    std::vector<std::pair<const char*, const char*>> tabs; // name, url
    const char* productName;
    bool productFolderExists;
    // Relative to html(), joined with a slash.
    const char* expected; // below the page folder
};

TEST_F(PakageHelperTest, CheckFolderOpensTheProductsLanguageFolders) {
    // The middle folder opened comes from the tabs and the product. A tab named Device, or one
    // with an empty name, wins over the first tab, and the first folder of its relative url gives
    // <folder>/lang. An absolute url falls back to <product name>/lang when that folder exists,
    // else to device/lang/local.js. A page or product name with .. or a backslash also ends at
    // that last fallback.
    const std::vector<FolderCase> cases = {
        {"device tab",
         {{"home", "./other/i.html"}, {"Device", "./page/x.html"}},
         "p",
         false,
         "page/lang"},
        {"empty tab name",
         {{"home", "./other/i.html"}, {"", "./blank/x.html"}},
         "p",
         false,
         "blank/lang"},
        {"first tab",
         {{"home", "./first/i.html"}, {"more", "./second/x.html"}},
         "p",
         false,
         "first/lang"},
        {"product folder", {{"device", "https://example.invalid/x"}}, "pen", true, "pen/lang"},
        {"local.js",
         {{"device", "https://example.invalid/x"}},
         "pen",
         false,
         "device/lang/local.js"},
        {"page name up", {{"device", "./../x.html"}}, "p", false, "device/lang/local.js"},
        {"page name backslash",
         {{"device", "./a\\..\\b/x.html"}},
         "p",
         false,
         "device/lang/local.js"},
        {"product name up", {{"device", "x.html"}}, "..", true, "device/lang/local.js"},
    };
    testsupport::RecordingLauncher opener;
    PakageHelperDialog dialog;
    QPushButton* check = dialog.findChild<QPushButton*>(QStringLiteral("btnCheckFolder"));
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.title);
        ProductInfo product;
        product.name = QString::fromUtf8(c.productName);
        for (const auto& tab : c.tabs) {
            DeviceTab t;
            t.tabName = QString::fromUtf8(tab.first);
            t.url = QString::fromUtf8(tab.second);
            product.tabs.push_back(t);
        }
        // Wiped per case so a product folder made by an earlier case cannot satisfy a later one.
        QDir(html()).removeRecursively();
        if (c.productFolderExists)
            QDir().mkpath(html() + "/" + product.name);
        DeviceContext context;
        context.productInfo = &product;
        RunEnv::setCurrentDevice(&context);
        opener.clear();
        check->click();
        RunEnv::setCurrentDevice(nullptr);
        // Always three, in fixed order: the language folder, the product's page folder, then
        // common/lang.
        ASSERT_EQ(opener.opened.size(), 3);
        EXPECT_EQ(localPath(opener.opened[0]), PakageHelperDialog::languageFolder());
        EXPECT_EQ(localPath(opener.opened[1]), html() + "/" + QString::fromUtf8(c.expected));
        EXPECT_EQ(localPath(opener.opened[2]), html() + "/common/lang");
    }

    opener.clear();
    PakageHelperDialog::openLanguageFolders();
    // Without a current device there is no product page folder, leaving the language folder and
    // common/lang.
    ASSERT_EQ(opener.opened.size(), 2) << "without a current device only the fixed folders";
    EXPECT_EQ(localPath(opener.opened[1]), html() + "/common/lang");
}

TEST_F(PakageHelperTest, NamesFromOutsideStayInTheirFolder) {
    // Rejects an empty name, .. anywhere in the name, and either kind of separator; a single dot
    // as in Q3.main passes.
    for (const char* bad : {"", "..", "a/b", "a\\b", "x..y"})
        EXPECT_FALSE(PakageHelperDialog::isPlainName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(PakageHelperDialog::isPlainName(QStringLiteral("Q3.main")));
    // Returns an empty string when the joined path would leave the base folder, else the joined
    // path.
    EXPECT_EQ(PakageHelperDialog::pathInside(QStringLiteral("/d/f"), QStringLiteral("../g")),
              QString());
    EXPECT_EQ(PakageHelperDialog::pathInside(QStringLiteral("/d/f"), QStringLiteral("x/y")),
              QStringLiteral("/d/f/x/y"));
}

} // namespace

namespace {

TEST_F(PakageHelperTest, TheLogViewReadsWhatWasAppendedAndStartsOverAfterARotation) {
    const QString log = root() + "/logs/log.txt";
    write(log, "one\ntwo\n");
    PakageHelperDialog dialog;
    QTimer* timer = dialog.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // The view polls the log once a second.
    EXPECT_EQ(timer->interval(), 1000);
    auto* model = qobject_cast<QStringListModel*>(
        dialog.findChild<QListView*>(QStringLiteral("listView"))->model());
    ASSERT_NE(model, nullptr);
    // Emits timeout directly, so no test has to wait out the one second interval.
    const auto tick = [timer] { QMetaObject::invokeMethod(timer, "timeout"); };
    tick();
    EXPECT_EQ(model->stringList(), (QStringList{"one", "two"}));
    write(log, "uno\ndos\n");
    tick();
    // "uno\ndos\n" is 8 bytes like "one\ntwo\n", so an unchanged size means nothing is read.
    EXPECT_EQ(model->stringList(), (QStringList{"one", "two"})) << "same size: not read again";
    // What was read stays as it was read: only the bytes behind it are new.
    write(log, "uno\ndos\ntres\r\n");
    tick();
    // Reading resumes at byte 8, so only "tres\r\n" is read, and its trailing carriage return is
    // dropped.
    EXPECT_EQ(model->stringList(), (QStringList{"one", "two", "tres"}));

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("half");
    file.flush();
    tick();
    // The trailing "half" has no newline yet, so it is held back.
    EXPECT_EQ(model->stringList().size(), 3) << "a line shows once it has ended";
    file.write(" a line\n");
    file.close();
    tick();
    tick();
    // Two ticks after the line ends still show it once: the held part joins the rest and is not
    // repeated.
    EXPECT_EQ(model->stringList(), (QStringList{"one", "two", "tres", "half a line"}));

    // Rotated: the new, shorter file is shown from its start.
    write(log, "rotated\n");
    tick();
    // The file is now smaller than the bytes already read, so the list is replaced from the new
    // file's start.
    EXPECT_EQ(model->stringList(), (QStringList{"rotated"}));
}

} // namespace
