/*
 * Drives the page view's file download against a local scripted HTTP server, without ever creating
 * a browser page, and checks the signals, the files left on disk and the requests the server saw.
 * The fixture builds the view from a setting that defers loading until shown and spies on its four
 * download signals. download() sets a target, starts, and waits until the stop or the error signal
 * fires. The view, server, spies and temporary folder live for a whole test, so tests that run
 * several downloads reset the spies and the request log between them. Replies come from the
 * helpers below, which split bodies into parts that the server may hold, drop or frame as chunked.
 */
#include "form/webview/Download.h"
#include "LangHelper.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/QCefSetting.h"
#include "support/RecordingHttpServer.h"
#include "support/TestSupport.h"
#include "systems/PrivateFiles.h"
#include "util/AppHelper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

using testhttp::RecordedRequest;
using testhttp::RecordingHttpServer;
using testhttp::ScriptedReply;

// Sixteen characters repeated 4096 times give 65536 bytes, so whole() splits them into 30000 and
// 35536 bytes.
const QByteArray body = QByteArray("0123456789abcdef").repeated(4096); // 64 KiB

// The reason phrase follows the status: 200 gives "OK", 301 or 302 gives "Moved", and 404 or 500
// gives "Failed".
ScriptedReply reply(int status, QList<QPair<QByteArray, QByteArray>> headers = {},
                    QList<QByteArray> parts = {}) {
    ScriptedReply r;
    r.status = status;
    r.reason = status < 300 ? "OK" : status < 400 ? "Moved" : "Failed";
    r.headers = std::move(headers);
    r.parts = std::move(parts);
    return r;
}

// A 200 reply whose 65536-byte body is sent as two parts; no headers are set here, so any length
// the client sees is whatever the server adds.
ScriptedReply whole() {
    return reply(200, {}, {body.left(30000), body.mid(30000)});
}

// The same body with chunked framing, which is the case list's "no length".
ScriptedReply chunked() {
    ScriptedReply r = whole();
    r.framing = ScriptedReply::Framing::Chunked;
    return r;
}

/// A page view that never makes a page: its download needs no browser.
class DownloadTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the folder and the server exist before the view,
    // and the view exists before the spies that attach to its signals here.
    DownloadTest()
        : view(QString(), &laterSetting(), nullptr), start(&view, &CefViewWidget::downloadStart),
          update(&view, &CefViewWidget::downloadUpdate), stop(&view, &CefViewWidget::downloadStop),
          error(&view, &CefViewWidget::downloadError) {}

    // Built once on first use and given to every view by address, so a function-local static
    // outlives each view made from it.
    static const QCefSetting& laterSetting() {
        static QCefSetting setting = [] {
            QCefSetting s;
            s.setLoadWhenShown(true);
            return s;
        }();
        return setting;
    }

    // From the next request on, the server answers with this handler.
    void serve(std::function<ScriptedReply(const RecordedRequest&)> answer) {
        server.setHandler(std::move(answer));
    }

    /// Downloads the address into dir/name (+ suffix) and waits for its end signal.
    bool download(const QString& url, const QString& name = QStringLiteral("file.bin"),
                  const QString& suffix = QStringLiteral("bin")) {
        // The suffix travels apart from the path; the report.pdf test shows that a name without
        // one gets it appended.
        view.m_download->setFileLocation(dir.filePath(name), suffix);
        view.m_download->startDownload(url);
        // Up to 20 s for either end signal; a download that emits neither makes this return false,
        // and every caller asserts on it.
        const bool ended =
            testsupport::waitUntil([&] { return stop.size() + error.size() > 0; }, 20000);
        // Whatever is still queued for the ended download has its turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ended;
    }

    // Only GETs of the exact path count, each adding 1 as the bool converts to int, so requests
    // with other methods are left out.
    int gets(const QByteArray& path) const {
        int n = 0;
        for (const RecordedRequest& request : server.requests)
            n += request.method == "GET" && request.path() == path;
        return n;
    }

    // An empty list means no partial file survived in the temporary folder.
    QStringList leftovers() const { return QDir(dir.path()).entryList({"*.part"}, QDir::Files); }

    // The "<absent>" sentinel keeps a missing target apart from an empty one when results are
    // compared.
    QByteArray target(const QString& name = QStringLiteral("file.bin")) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }

    // Destroyed last among the members, after the view, so the folder still exists while the view
    // is torn down.
    QTemporaryDir dir;
    RecordingHttpServer server;
    CefViewWidget view;
    QSignalSpy start, update, stop, error;
};

// One scenario: answer receives the request path, the method and the server (for absolute URLs);
// completes says whether the stop signal rather than the error signal must end it.
struct Case {
    const char* name;
    std::function<ScriptedReply(const QByteArray& path, const QByteArray& method,
                                const RecordingHttpServer&)>
        answer;
    bool completes;
    /// GET requests of the download's own address and of a redirect's target.
    int sourceGets;
    int targetGets;
};

// A target starting with '/' becomes the server's absolute URL; anything else, such as "file" or a
// file: URL, is kept as it is for a relative or foreign Location.
QByteArray location(const RecordingHttpServer& server, const QByteArray& target) {
    return target.startsWith('/') ? server.url(QString::fromLatin1(target)).toLatin1() : target;
}

// Each redirect also carries a short body, which must never end up in the saved file.
ScriptedReply redirect(int status, const QByteArray& to) {
    return reply(status, {{"Location", to}}, {"moved"});
}

TEST_F(DownloadTest, EveryDownloadEndsOnceWithTheWholeFileOrNothing) {
    QTemporaryDir other;
    const QString localPath = other.filePath("secret.txt");
    {
        QFile secret(localPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("local file contents");
    }
    // A file: URL to a real local file, used as a redirect target whose contents must not become
    // the download.
    const QByteArray localUrl = QUrl::fromLocalFile(localPath).toString().toLatin1();
    const QByteArray length = QByteArray::number(body.size());
    const QList<Case> cases = {
        {"200 with length", [](auto&, auto&, auto&) { return whole(); }, true, 1, 0},
        {"200 chunked, no length", [](auto&, auto&, auto&) { return chunked(); }, true, 1, 0},
        {"302 absolute",
         [](const QByteArray& path, auto&, const RecordingHttpServer& s) {
             return path == "/file" ? whole() : redirect(302, location(s, "/file"));
         },
         true, 1, 1},
        {"302 relative",
         [](const QByteArray& path, auto&, auto&) {
             // The relative Location "file" resolves against /doc to /file, so one GET of each is
             // expected.
             return path == "/file" ? whole() : redirect(302, "file");
         },
         true, 1, 1},
        {"301",
         [](const QByteArray& path, auto&, const RecordingHttpServer& s) {
             return path == "/file" ? whole() : redirect(301, location(s, "/file"));
         },
         true, 1, 1},
        {"a second redirect is not followed",
         [](const QByteArray& path, auto&, auto&) {
             // /doc redirects to /file and /file redirects to /again; one GET each of /doc and
             // /file shows that only one hop is taken.
             return redirect(302, path == "/file" ? "/again" : "/file");
         },
         false, 1, 1},
        {"redirect to file:", [localUrl](auto&, auto&, auto&) { return redirect(302, localUrl); },
         false, 1, 0},
        {"307", [](auto&, auto&, auto&) { return redirect(307, "/file"); }, false, 1, 0},
        {"404", [](auto&, auto&, auto&) { return reply(404, {}, {"not here"}); }, false, 1, 0},
        {"500", [](auto&, auto&, auto&) { return reply(500, {}, {"broken"}); }, false, 1, 0},
        {"drop mid-body with length",
         [length](auto&, auto&, auto&) {
             // Announces 65536 bytes but sends only 1000 before the connection drops.
             ScriptedReply r = reply(200, {{"Content-Length", length}}, {body.left(1000)});
             r.dropAfterParts = true;
             return r;
         },
         false, 1, 0},
        {"drop mid-body, chunked",
         [](auto&, auto&, auto&) {
             ScriptedReply r = chunked();
             r.dropAfterParts = true;
             return r;
         },
         false, 1, 0},
        {"3 GiB announced, cut early",
         [](auto&, auto&, auto&) {
             // 3221225472 is 3 × 2^30, beyond the 2147483647 a 32-bit int holds; only 65536 bytes
             // arrive before the drop.
             ScriptedReply r = reply(200, {{"Content-Length", "3221225472"}}, {body});
             r.dropAfterParts = true;
             return r;
         },
         false, 1, 0},
        {"probe announces more than the stream sends",
         [](auto&, const QByteArray& method, auto&) {
             // HEAD announces 999999 bytes while the GET sends 65536 bytes chunked, so the body
             // falls short of the probe and the case must fail.
             return method == "HEAD" ? reply(200, {{"Content-Length", "999999"}}) : chunked();
         },
         false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start.clear();
        update.clear();
        stop.clear();
        error.clear();
        server.requests.clear();
        QFile::remove(dir.filePath("file.bin"));
        // The handler captures c by reference, which stays valid because download() waits for the
        // end before the loop moves on.
        serve([&](const RecordedRequest& r) { return c.answer(r.path(), r.method, server); });

        ASSERT_TRUE(download(server.url("/doc")));
        EXPECT_EQ(stop.size(), c.completes ? 1 : 0);
        EXPECT_EQ(error.size(), c.completes ? 0 : 1);
        // A failed case must leave no target at all, not a partial one.
        EXPECT_EQ(target(), c.completes ? body : QByteArray("<absent>"));
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_EQ(gets("/doc"), c.sourceGets);
        EXPECT_EQ(gets("/file"), c.targetGets);
        EXPECT_FALSE(view.m_download->isDownloading());
        if (!c.completes) {
            // Every error carries a non-empty message.
            EXPECT_FALSE(error.first().first().toString().isEmpty());
        }
    }
}

TEST_F(DownloadTest, SizesAreSixtyFourBitAndTheStatusNamesTheError) {
    serve([](const RecordedRequest&) {
        ScriptedReply r = reply(200, {{"Content-Length", "3221225472"}}, {body});
        r.dropAfterParts = true;
        return r;
    });
    ASSERT_TRUE(download(server.url("/big")));
    // The announced length is kept as 64 bits even though the body was cut at 65536 bytes.
    EXPECT_EQ(view.m_download->fileSize(), Q_INT64_C(3221225472));
    ASSERT_FALSE(update.isEmpty());
    // In an update, argument 1 is the total and argument 2 the bytes received so far, both
    // compared as 64-bit values.
    EXPECT_EQ(update.last().at(1).toLongLong(), Q_INT64_C(3221225472));
    EXPECT_EQ(update.last().at(2).toLongLong(), body.size());

    // The next start still announces the size left from the previous download.
    error.clear();
    serve([](const RecordedRequest&) { return reply(404, {}, {"gone"}); });
    ASSERT_TRUE(download(server.url("/gone")));
    EXPECT_EQ(start.last().at(1).toLongLong(), Q_INT64_C(3221225472));
    ASSERT_EQ(error.size(), 1);
    EXPECT_TRUE(error.first().first().toString().contains("404"));
}

TEST_F(DownloadTest, ExistingTargetIsReplacedAndANameWithoutSuffixGetsTheLinks) {
    {
        QFile old(dir.filePath("report.pdf"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
    }
    serve([](const RecordedRequest&) { return whole(); });
    // The name "report" has no suffix, so "pdf" is appended, and the 200000-byte file already
    // there must end up exactly the 65536-byte body, not appended to.
    ASSERT_TRUE(
        download(server.url("/files/report.pdf"), QStringLiteral("report"), QStringLiteral("pdf")));
    EXPECT_EQ(view.m_download->fileLocation(), dir.filePath("report.pdf"));
    EXPECT_EQ(stop.size(), 1);
    EXPECT_EQ(target("report.pdf"), body);
    // The start signal's first argument is the final path, suffix included.
    EXPECT_EQ(start.first().first().toString(), dir.filePath("report.pdf"));

    // A path with a suffix keeps it, even another one than the link's.
    view.m_download->setFileLocation(dir.filePath("notes.txt"), QStringLiteral("pdf"));
    EXPECT_EQ(view.m_download->fileLocation(), dir.filePath("notes.txt"));
}

// The program's umask keeps its own files private; a file the user saves elsewhere is theirs.
TEST_F(DownloadTest, OutsideTheDataRootTheFileHasTheUsersModeInsideItStaysPrivate) {
    // With umask 0027 a new file gets 0666 & ~0027 = 0640; restrictUmask runs afterwards, so
    // expecting 0640 outside shows the mask from before the restriction decides the mode.
    const mode_t before = ::umask(0027);
    PrivateFiles::restrictUmask();
    serve([](const RecordedRequest&) { return whole(); });
    ASSERT_TRUE(download(server.url("/files/mine.bin"), QStringLiteral("mine.bin")));
    EXPECT_EQ(target("mine.bin"), body);
    EXPECT_EQ(testsupport::modeOf(dir.filePath("mine.bin")), mode_t(0640));

    // The same download under the program's data folder must end up 0600.
    const QString inside = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/downloads");
    ASSERT_TRUE(QDir().mkpath(inside));
    view.m_download->setFileLocation(inside + QStringLiteral("/own.bin"), QStringLiteral("bin"));
    view.m_download->startDownload(server.url("/files/own.bin"));
    // The spies still hold the first download's stop, so the second end makes the count 2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stop.size() + error.size() > 1; }, 20000));
    EXPECT_EQ(stop.size(), 2);
    EXPECT_EQ(testsupport::modeOf(inside + QStringLiteral("/own.bin")), mode_t(0600));
    ::umask(before);
}

TEST_F(DownloadTest, ASecondStartWhileRunningAndAViewGoneMidwayChangeNothing) {
    serve([](const RecordedRequest& r) {
        // Only GET replies are held: the first part goes out, and later parts wait for
        // sendNextPart, so the download stays running.
        ScriptedReply held = reply(200, {}, {body.left(100), body.mid(100)});
        held.holdParts = r.method == "GET";
        return held;
    });
    view.m_download->setFileLocation(dir.filePath("held.bin"), QStringLiteral("bin"));
    view.m_download->startDownload(server.url("/held"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !update.isEmpty(); }, 20000));
    // A second start while the first runs emits start again but never requests /other, and only
    // held.bin.part exists.
    view.m_download->startDownload(server.url("/other"));
    EXPECT_EQ(start.size(), 2);
    EXPECT_TRUE(view.m_download->isDownloading());
    EXPECT_EQ(gets("/other"), 0);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.part"}, QDir::Files), QStringList{"held.bin.part"});

    // The view and its download go while the body is still arriving.
    auto* gone = new CefViewWidget(QString(), &laterSetting(), nullptr);
    QSignalSpy ends(gone, &CefViewWidget::downloadError);
    gone->m_download->setFileLocation(dir.filePath("gone.bin"), QStringLiteral("bin"));
    // The log is cleared so that the wait below sees only the new view's GET.
    server.requests.clear();
    gone->m_download->startDownload(server.url("/held"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return gets("/held") == 1; }, 20000));
    // Deleted while the GET is open; releasing the next part afterwards must create neither
    // gone.bin nor its .part file.
    delete gone;
    server.sendNextPart();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.bin")));
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.bin.part")));
}

TEST_F(DownloadTest, WhatArrivedBeforeAPauseIsInThePartFileAndTheRestCompletesIt) {
    // Odd sizes, none a multiple of any piece or buffer the download may use.
    QByteArray large(3 * 1024 * 1024 + 4321, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char((i * 131 + i / 7919) & 0xff);
    // After the second part the part file must hold 200003 + 77777 = 277780 bytes, before the
    // third part is released.
    const int first = 200003;
    const int second = 77777;
    serve([&](const RecordedRequest& r) {
        ScriptedReply held =
            reply(200, {{"Content-Length", QByteArray::number(large.size())}},
                  {large.left(first), large.mid(first, second), large.mid(first + second)});
        held.holdParts = r.method == "GET";
        return held;
    });
    const QString part = dir.filePath("paused.bin.part");
    const auto partBytes = [&] {
        QFile file(part);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    view.m_download->setFileLocation(dir.filePath("paused.bin"), QStringLiteral("bin"));
    view.m_download->startDownload(server.url("/paused"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !update.isEmpty(); }, 20000));

    // A short piece right after a progress report, then nothing while the sender pauses.
    server.sendNextPart();
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return QFileInfo(part).size() == first + second; }, 20000))
        << "the part file holds " << QFileInfo(part).size() << " of " << first + second;
    EXPECT_TRUE(partBytes() == large.left(first + second));
    EXPECT_TRUE(view.m_download->isDownloading());
    EXPECT_EQ(error.size(), 0);

    // Releases the rest, 3150049 − 277780 = 2872269 bytes.
    server.sendNextPart();
    ASSERT_TRUE(testsupport::waitUntil([&] { return stop.size() + error.size() > 0; }, 20000));
    EXPECT_EQ(stop.size(), 1);
    EXPECT_EQ(error.size(), 0);
    EXPECT_TRUE(target("paused.bin") == large);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(DownloadTest, ADownloadThatReceivesNothingForTheStallTimeFails) {
    struct Stall {
        const char* name;
        bool silent; // the size probe is never answered
        bool partWritten;
    };
    const QList<Stall> stalls = {{"the body stops midway", false, true},
                                 {"the server never answers", true, false}};
    // 400 ms appears as 0.4 in the %1 of the pack's download_stalled text, as compared below.
    view.m_download->setStallTimeout(400);
    // The dialog says why in the UI language: the text of the language pack the program loads.
    const QString packs =
        qEnvironmentVariable("PELORIN_BINARY_DIR") + QStringLiteral("/bin/pages/language/");
    for (const char* language : {"zh", "en"})
        for (const Stall& s : stalls) {
            SCOPED_TRACE(std::string(language) + ": " + s.name);
            // The program loads the pack, and the test reads the same key straight from the JSON
            // file, so the expected text comes from the pack itself.
            LangHelper::loadLangJson(packs, QLatin1String(language));
            QFile pack(packs + QLatin1String(language) + QStringLiteral(".json"));
            ASSERT_TRUE(pack.open(QIODevice::ReadOnly));
            const QString packText = QJsonDocument::fromJson(pack.readAll())
                                         .object()
                                         .value(QStringLiteral("download_stalled"))
                                         .toString();
            ASSERT_TRUE(packText.contains(QLatin1String("%1"))) << packText.toStdString();
            stop.clear();
            error.clear();
            update.clear();
            serve([&](const RecordedRequest& r) {
                ScriptedReply held = reply(200, {}, {body.left(1001), body.mid(1001)});
                held.holdParts = r.method == "GET";
                held.silent = s.silent;
                return held;
            });
            view.m_download->setFileLocation(dir.filePath("stalled.bin"), QStringLiteral("bin"));
            view.m_download->startDownload(server.url("/stalled"));
            // When the body stops midway, the first update proves a part file existed before the
            // stall; when the server stays silent, no update ever comes.
            if (s.partWritten) {
                ASSERT_TRUE(testsupport::waitUntil([&] { return !update.isEmpty(); }, 20000));
            }
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return stop.size() + error.size() > 0; }, 20000));
            EXPECT_EQ(stop.size(), 0);
            ASSERT_EQ(error.size(), 1);
            EXPECT_EQ(error.first().first().toString(), packText.arg(0.4));
            ASSERT_FALSE(view.m_progressDialog.isNull());
            // The dialog label ends in the same text, after whatever prefix the error adds.
            EXPECT_TRUE(view.m_progressDialog->labelText().endsWith(packText.arg(0.4)))
                << view.m_progressDialog->labelText().toStdString();
            EXPECT_FALSE(view.m_download->isDownloading());
            EXPECT_EQ(leftovers(), QStringList());
            // A stall removes both the part file and the target.
            EXPECT_FALSE(QFile::exists(dir.filePath("stalled.bin")));
        }
}

TEST_F(DownloadTest, TheProgressDialogShowsThePercentageAndLeavesTheFocusWhereItIs) {
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // The edit must hold the focus first, so the checks below show that the dialog does not take
    // it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == &edit; }));

    // Before any start there is no dialog to update.
    emit view.downloadUpdate(QStringLiteral("x"), 200, 50);
    EXPECT_TRUE(view.m_progressDialog.isNull());

    // Start creates the dialog, with the fixed title and preparing label checked below.
    emit view.downloadStart(QStringLiteral("x"), 0);
    ASSERT_FALSE(view.m_progressDialog.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), &edit);
    QProgressDialog* dialog = view.m_progressDialog;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("文件下载"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("文件下载准备中，请稍后 ..."));
    emit view.downloadUpdate(QStringLiteral("x"), 200, 50);
    // 50 of 200 gives 25 percent.
    EXPECT_EQ(dialog->value(), 25);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("正在下载文件，请稍后 ..."));
    // An unknown size leaves the value.
    emit view.downloadUpdate(QStringLiteral("x"), 0, 70);
    EXPECT_EQ(dialog->value(), 25);

    // A second of updates with the raise timer running (500 ms) keeps the focus in the edit.
    QElapsedTimer clock;
    clock.start();
    // Each poll of waitUntil sends one update, from 61 to 190 of 200, until 1100 ms have passed,
    // so the timer fires at least twice while updates arrive.
    qint64 step = 60;
    testsupport::waitUntil(
        [&] {
            if (step < 190)
                emit view.downloadUpdate(QStringLiteral("x"), 200, ++step);
            return clock.elapsed() > 1100;
        },
        3000);
    EXPECT_EQ(QApplication::focusWidget(), &edit);
    EXPECT_TRUE(dialog->isVisible());

    // An error keeps the dialog and puts the message after a fixed prefix in its label.
    emit view.downloadError(QStringLiteral("HTTP 404"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("下载出错：HTTP 404"));
    // Stop hides the dialog and stops the progress timer.
    emit view.downloadStop();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(view.m_progressTimer.isActive());
}

} // namespace
