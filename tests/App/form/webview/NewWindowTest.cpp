/*
 * Checks NewWindowPolicy::decide, which maps a new-window address, a semicolon-separated ignore
 * list and the device tab addresses to an action and a file suffix, going through the ignore list,
 * documents, device tabs and the browser in that order.
 */
#include "form/webview/NewWindowPolicy.h"

#include <gtest/gtest.h>

namespace {

using NewWindowPolicy::Action;

TEST(NewWindowPolicyTest, TheIgnoreListThenDocumentsThenDeviceTabsThenTheBrowser) {
    // The tab matched is the second entry, so the match is not limited to the first.
    const QString tab = QStringLiteral("https://ai.example.test/chat");
    const QStringList tabs = {QStringLiteral("https://ai.example.test/home"), tab};
    // suffix is the text after the address's last dot, with its case kept ("PDF"), and it is
    // reported even when the action is not Download: "pdf?id=1" for a query and "pdf" for a file:
    // path.
    const struct {
        const char* url;
        const char* ignore;
        Action action;
        const char* suffix;
    } cases[] = {
        {"https://files.example.test/a/REPORT.PDF", "", Action::Download, "PDF"},
        {"https://files.example.test/a/sheet.xlsx", "", Action::Download, "xlsx"},
        {"https://files.example.test/a/file.pdf?id=1", "", Action::OpenInBrowser, "pdf?id=1"},
        {"https://files.example.test/a.pdf/", "", Action::OpenInBrowser, ""},
        {"about:blank", "", Action::Nothing, ""},
        {"https://ai.example.test/chat", "", Action::SwitchAIPage, ""},
        {"https://ai.example.test/chat.pdf", "", Action::Download, "pdf"},
        {"https://ai.example.test/chat?x=1", "", Action::OpenInBrowser, ""},
        // The ignore list matches anywhere, the query too, before the document test.
        {"https://files.example.test/view?src=viewer.example.test/a.pdf", "viewer.example.test",
         Action::OpenInBrowser, ""},
        {"https://ai.example.test/chat", "other.test;ai.example", Action::OpenInBrowser, ""},
        // Empty items match nothing: neither a trailing ";" nor a list of ";" alone.
        {"https://files.example.test/a/report.pdf", "other.test;", Action::Download, "pdf"},
        {"https://ai.example.test/chat", ";;", Action::SwitchAIPage, ""},
        {"https://site.example.test/page", "", Action::OpenInBrowser, ""},
        // Only web addresses leave the program.
        {"file:///etc/passwd", "", Action::Nothing, ""},
        {"file:///home/user/report.pdf", "", Action::Nothing, "pdf"},
        {"custom-app://open/thing", "", Action::Nothing, ""},
        {"file:///tmp/x", "tmp", Action::Nothing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const NewWindowPolicy::Decision decision = NewWindowPolicy::decide(
            QString::fromLatin1(c.url), QString::fromLatin1(c.ignore), tabs);
        // Both the action and the suffix are compared for every case, including those that do
        // nothing.
        EXPECT_EQ(decision.action, c.action);
        EXPECT_EQ(decision.suffix, QString::fromLatin1(c.suffix));
    }
}

} // namespace
