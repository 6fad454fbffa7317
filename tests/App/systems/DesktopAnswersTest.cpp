// The program's own callers of the desktop opener learn whether xdg-open started, though Qt's
// callers are handed to the same opener by a URL handler that can only say it was called.
// PATH is the process's, so these cases run in a program of their own.
#include "TestView.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "config/Configurations.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "logic/businessLogic/workflow/voicesearch/SearchImp.h"
#include "startup/StartupSequence.h"
#include "systems/UrlOpener.h"
#include "util/WordLists.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Writes its arguments, one a line, where the test reads them (nothing else is on PATH).
const char recorder[] = R"sh(#!/bin/sh
out="$PELORIN_CHILD_REPORTS/${0##*/}"
{ for a in "$@"; do printf '%s\n' "$a"; done; } > "$out.tmp"
/bin/mv "$out.tmp" "$out"
)sh";

class DesktopAnswers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program's first steps: its URL handler for Qt's callers; its settings, data
        // folders and word lists.
        StartupSequence::prepareProcess();
        Configurations::get()->appConfig.init();
    }

    void SetUp() override {
        ASSERT_TRUE(bin.isValid() && reports.isValid() && folder.isValid());
        path = qgetenv("PATH");
        // Only what the case puts there: the system's own xdg-open is never reached.
        qputenv("PATH", QFile::encodeName(bin.path()));
        qputenv("PELORIN_CHILD_REPORTS", QFile::encodeName(reports.path()));
        QObject::connect(&view, &TestView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
        testsupport::LogCapture::instance().clear();
    }
    void TearDown() override { qputenv("PATH", path); }

    void installRecordingOpener() {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(recorder);
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    /// What the fake xdg-open was started with; empty when it was not started.
    QStringList openerArguments(bool expectStart) {
        const QString file = reports.filePath(QStringLiteral("xdg-open"));
        if (expectStart && !testsupport::waitUntil([&] { return QFile::exists(file); }, 20000))
            return {};
        QFile report(file);
        if (!report.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromLocal8Bit(report.readAll()).split('\n');
        report.close();
        QFile::remove(file);
        return lines.mid(0, lines.size() - 1);
    }

    /// The page's answer to the request as "<code> <message>".
    QString ask(const QString& request) {
        const int before = view.answers().size();
        view.send(request, ++queryId);
        if (!testsupport::waitUntil([&] { return view.answers().size() > before; }, 20000))
            return QStringLiteral("<no answer>");
        const QJsonObject answer =
            QJsonDocument::fromJson(view.answers().at(before).query.response().toUtf8()).object();
        return QStringLiteral("%1 %2")
            .arg(answer.value(QStringLiteral("code")).toInt(-1))
            .arg(answer.value(QStringLiteral("message")).toString());
    }

    static QString failureLogged(const QString& path) {
        return testsupport::LogCapture::instance()
                       .matching(QStringLiteral("目录打开失败 ") + path, QsLogging::ErrorLevel)
                       .isEmpty()
                   ? QStringLiteral("no failure logged")
                   : QStringLiteral("failure logged");
    }

    static QString yesNo(bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    }

    struct Case {
        const char* name;
        std::function<QString()> open;
        /// Told with no xdg-open, and with one.
        QString missing;
        QString started;
        /// What xdg-open is given.
        QString argument;
    };

    /// Every caller of the program's own that opens a folder or an address.
    std::vector<Case> cases() {
        // Made by the settings' start.
        const QString recordFolder = Configurations::get()->appConfig.defaultRecordPath;
        const QString shown = folder.path();
        const QString folderUrl = QString::fromLatin1(QUrl::fromLocalFile(shown).toEncoded());
        return {
            {"operation/openPath",
             [this, shown] { return ask(QStringLiteral("/operation/openPath?path=") + shown); },
             QStringLiteral("1 操作取消!"), QStringLiteral("0 成功获取"), folderUrl},
            {"operation/openRecordPath",
             [this] { return ask(QStringLiteral("/operation/openRecordPath")); },
             QStringLiteral("1 操作取消!"), QStringLiteral("0 成功获取"),
             QString::fromLatin1(QUrl::fromLocalFile(recordFolder).toEncoded())},
            {"voice search, a folder keyword",
             [this, shown] {
                 const bool matched = search->search(QStringLiteral("文件夹"));
                 return yesNo(matched) + QLatin1Char(' ') + failureLogged(shown);
             },
             QStringLiteral("true failure logged"), QStringLiteral("true no failure logged"),
             folderUrl},
            {"OsFunctionImpl::openPath",
             [shown] { return yesNo(OsFunctionImpl().openPath(shown)); }, QStringLiteral("false"),
             QStringLiteral("true"), folderUrl},
            {"UrlOpener::open",
             [] {
                 return yesNo(
                     UrlOpener::system().open(QUrl(QStringLiteral("https://127.0.0.1:9/page"))));
             },
             QStringLiteral("false"), QStringLiteral("true"),
             QStringLiteral("https://127.0.0.1:9/page")},
        };
    }

    /// The voice search of a device whose keyword opens the test's folder.
    void prepareSearch() {
        ASSERT_TRUE(WordLists::instance()->keywords.modify([this](QVector<KeywordVO>& items) {
            items = {KeywordVO(1, QStringLiteral("文件夹"), folder.path(), QString())};
            return true;
        }));
        context = std::make_unique<DeviceContext>();
        context->setting = &setting;
        search = std::make_unique<SearchImp>();
        search->setContext(context.get());
    }
    void finishSearch() {
        search.reset();
        if (context)
            context->setting = nullptr;
        context.reset();
    }

    QTemporaryDir bin;
    QTemporaryDir reports;
    QTemporaryDir folder;
    QByteArray path;
    TestView view;
    int64_t queryId = 0;
    BaseSetting setting;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<SearchImp> search;
};

TEST_F(DesktopAnswers, EveryCallerIsToldWhetherTheOpenerStarted) {
    ASSERT_NO_FATAL_FAILURE(prepareSearch());
    for (const bool present : {false, true}) {
        if (present)
            installRecordingOpener();
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (present ? ", xdg-open there" : ", no xdg-open"));
            testsupport::LogCapture::instance().clear();
            EXPECT_EQ(c.open().toStdString(), (present ? c.started : c.missing).toStdString());
            EXPECT_EQ(openerArguments(present).join('\n').toStdString(),
                      present ? c.argument.toStdString() : std::string());
        }
    }
    finishSearch();
}

} // namespace
