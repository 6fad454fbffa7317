/*
 * Checks that PageScripts builds JavaScript calls that pages can run unchanged. Each script runs
 * in a QJSEngine whose stub page functions record their name and arguments. Text arguments must
 * arrive intact whatever quotes, backslashes, line breaks or non-BMP characters they hold, fixed
 * forms must match exactly, and object arguments are inserted only when they are valid JSON
 * objects. forLog must show a script's callee and length but none of its contents.
 */
#include "util/PageScripts.h"

#include <QJSEngine>
#include <QJSValue>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Holds a quote, a backslash, CR LF and a non-BMP character, and ends with text that would close
// the call and run alert(1) if quoting were not applied; only the intact string may reach the
// page.
const QString tricky = QStringLiteral("it's a \\ back'slash\r\nnext line 😀');alert(1);//");

/// A page whose functions record the arguments they get.
class Page {
public:
    // window is set to the global object so that the stubs become global functions. A script that
    // calls an unstubbed name throws, which makes run fail.
    Page() {
        engine.evaluate(QStringLiteral(
            "var window = this; var calls = [];"
            "function rec(name) { return function () {"
            "  calls.push({ name: name, args: Array.prototype.slice.call(arguments) }); }; }"
            "['setLang','setBattery','setCurrentDpi','setRptRate','setLightingEffect',"
            " 'updateBattery','showFirmwareUpgrade','updateCursor','updateSoundRecording',"
            " 'setSerialNum','hiddenMenu','onDeviceEvent','onVoiceCallback','handleLoadError',"
            " 'updateAsrLang','sendStatEvent','aiConfigure','sendDeviceInfo','externalFunc']"
            ".forEach(function (n) { window[n] = rec(n); });"
            "var localStorage = { setItem: rec('localStorage.setItem') };"
            "var SEBR = { setMessage: rec('SEBR.setMessage') };"));
    }
    // The error text is kept for failure messages. Syntax errors and thrown exceptions both make
    // the result an error and return false.
    bool run(const QString& script) {
        const QJSValue result = engine.evaluate(script);
        error = result.isError() ? result.toString() : QString();
        return !result.isError();
    }
    int count() { return engine.evaluate(QStringLiteral("calls.length")).toInt(); }
    QString name(int i = 0) {
        return engine.evaluate(QStringLiteral("calls[%1].name").arg(i)).toString();
    }
    // Argument a of call i; an index out of range evaluates to undefined rather than failing.
    QJSValue arg(int a, int i = 0) {
        return engine.evaluate(QStringLiteral("calls[%1].args[%2]").arg(i).arg(a));
    }
    int argCount(int i = 0) {
        return engine.evaluate(QStringLiteral("calls[%1].args.length").arg(i)).toInt();
    }

    QJSEngine engine;
    QString error;
};

struct TextCase {
    const char* function;
    std::function<QString(const QString&)> script;
    /// The argument that carries the text; the others are checked for their fixed values.
    int textArgument;
    // The total number of arguments the call must pass, so that a text split into extra arguments
    // is caught.
    int argumentCount;
};

TEST(PageScriptsTest, EveryQuotedTextReachesThePageFunctionUnchanged) {
    // aiConfigure appears twice to check both its text at argument 1 and its text at argument 3.
    // webWindowSetItem is expected to call the same localStorage.setItem stub.
    const TextCase cases[] = {
        {"setLang", [](const QString& t) { return PageScripts::setLang(t); }, 0, 1},
        {"setSerialNum", [](const QString& t) { return PageScripts::setSerialNum(t); }, 0, 1},
        {"onDeviceEvent", [](const QString& t) { return PageScripts::onDeviceEvent(t); }, 0, 1},
        {"handleLoadError", [](const QString& t) { return PageScripts::handleLoadError(-2, t); }, 1,
         2},
        {"aiConfigure", [](const QString& t) { return PageScripts::aiConfigure(1, t, t, t); }, 1,
         4},
        {"aiConfigure", [](const QString& t) { return PageScripts::aiConfigure(1, t, t, t); }, 3,
         4},
        {"sendDeviceInfo", [](const QString& t) { return PageScripts::sendDeviceInfo(t, t); }, 1,
         2},
        {"externalFunc", [](const QString& t) { return PageScripts::externalFunc(t); }, 1, 3},
        {"localStorage.setItem",
         [](const QString& t) { return PageScripts::localStorageSetItem(t, t); }, 1, 2},
        {"localStorage.setItem",
         [](const QString& t) { return PageScripts::webWindowSetItem(QStringLiteral("k"), t); }, 1,
         2},
        {"sendStatEvent",
         [](const QString& t) {
             // The second argument must be a JSON object text; otherwise sendStatEvent gives no
             // script at all.
             return PageScripts::sendStatEvent(t, QStringLiteral("{\"a\":1}"));
         },
         0, 2},
    };
    for (const TextCase& c : cases) {
        // A fresh Page for each case, so the single recorded call is always calls[0].
        Page page;
        const QString script = c.script(tricky);
        ASSERT_TRUE(page.run(script)) << c.function << ": " << page.error.toStdString() << "\n"
                                      << script.toStdString();
        ASSERT_EQ(page.count(), 1) << c.function;
        EXPECT_EQ(page.name(), QLatin1String(c.function));
        EXPECT_EQ(page.argCount(), c.argumentCount) << c.function;
        // Read back from the engine, the text must equal the original character for character.
        EXPECT_EQ(page.arg(c.textArgument).toString(), tricky) << c.function;
    }
}

// The scripts are compared as exact text, so spacing, quotes and a missing or present trailing
// semicolon all count.
TEST(PageScriptsTest, FixedFormsAreTheOnesThePagesExpect) {
    struct Case {
        QString script;
        const char* text;
    };
    const Case cases[] = {
        {PageScripts::setLang(QStringLiteral("en")), "setLang('en');"},
        {PageScripts::setBattery(-1), "setBattery(-1);"},
        {PageScripts::setCurrentDpi(3), "setCurrentDpi(3);"},
        {PageScripts::setRptRate(2), "setRptRate(2);"},
        {PageScripts::setLightingEffect(1, 3), "setLightingEffect(1,3);"},
        {PageScripts::updateBattery(80), "updateBattery(80);"},
        {PageScripts::showFirmwareUpgrade(1), "showFirmwareUpgrade(1);"},
        {PageScripts::updateCursor(7), "updateCursor(7);"},
        {PageScripts::updateSoundRecording(), "updateSoundRecording();"},
        {PageScripts::handleLoadError(-105, QStringLiteral("x")), "handleLoadError(-105, 'x');"},
        {PageScripts::aiConfigure(1, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
         "aiConfigure(1,'a','b', 'c');"},
        {PageScripts::externalFunc(QStringLiteral("hi")), "externalFunc('send','hi',false)"},
        {PageScripts::localStorageSetItem(QStringLiteral("PELORIN_TOKEN"), QStringLiteral("t")),
         "localStorage.setItem('PELORIN_TOKEN', 't');"},
        {PageScripts::webWindowSetItem(QStringLiteral("k"), QStringLiteral("v")),
         "localStorage.setItem('k', 'v')"},
        {PageScripts::sebrSetMessage(QStringLiteral("m")),
         "SEBR.setMessage({message: 'm' , isSend: true});"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.script, QString::fromUtf8(c.text));
}

// setLightingEffect passes numbers, so they read back as 1 and 3. hiddenMenu passes its fixed list
// as one text, not as an array.
TEST(PageScriptsTest, NumbersAndFixedArgumentsArriveAsNumbersAndTexts) {
    Page page;
    ASSERT_TRUE(page.run(PageScripts::setLightingEffect(1, 3)));
    ASSERT_TRUE(page.run(PageScripts::hiddenMenu()));
    ASSERT_TRUE(page.run(PageScripts::updateAsrLang()));
    EXPECT_EQ(page.arg(0, 0).toInt(), 1);
    EXPECT_EQ(page.arg(1, 0).toInt(), 3);
    EXPECT_EQ(page.arg(0, 1).toString(), QStringLiteral("[\"语音设置\", \"录音记录\"]"));
    EXPECT_EQ(page.name(2), QStringLiteral("updateAsrLang"));
}

// The message's backslash and newline escapes are JSON escapes, so the object's text property
// decodes to a single backslash and a real newline.
TEST(PageScriptsTest, AnObjectIsInsertedUnquotedAndRunsTwiceInOnePage) {
    Page page;
    const QString message = QStringLiteral("{\"type\":1,\"text\":\"it's \\\\ \\n 😀\"}");
    ASSERT_TRUE(page.run(PageScripts::onVoiceCallback(message))) << page.error.toStdString();
    ASSERT_EQ(page.count(), 1);
    EXPECT_TRUE(page.arg(0).isObject());
    EXPECT_EQ(page.arg(0).property(QStringLiteral("type")).toInt(), 1);
    EXPECT_EQ(page.arg(0).property(QStringLiteral("text")).toString(),
              QStringLiteral("it's \\ \n 😀"));

    // The destructuring forms declare their name in a block: a second call in the same page
    // must not fail on a name declared twice.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(page.run(PageScripts::sendStatEvent(QStringLiteral("e"), message)))
            << page.error.toStdString();
        ASSERT_TRUE(page.run(PageScripts::sendDeviceInfo(QStringLiteral("a"), QStringLiteral("b"))))
            << page.error.toStdString();
        ASSERT_TRUE(page.run(PageScripts::updateAsrLang())) << page.error.toStdString();
    }
    // One call from onVoiceCallback plus three calls in each of two rounds gives 7; calls[1] is
    // sendStatEvent, whose second argument is the inserted object.
    EXPECT_EQ(page.count(), 7);
    EXPECT_TRUE(page.arg(1, 1).isObject());
}

// Each of these is refused: code, an array, a string, an unquoted key, and two objects joined by
// code that would only balance its braces once spliced into a script. An empty text is refused as
// well.
TEST(PageScriptsTest, TextsThatAreNoJsonObjectGiveNoScript) {
    const QString refused[] = {
        QStringLiteral("alert(1)"),
        QStringLiteral("[1,2]"),
        QStringLiteral("\"text\""),
        QStringLiteral("{a:1}"),
        QStringLiteral("{\"a\":1});alert(1);({\"b\":2}"),
        QString(),
    };
    for (const QString& text : refused) {
        EXPECT_TRUE(PageScripts::onVoiceCallback(text).isEmpty()) << text.toStdString();
        EXPECT_TRUE(PageScripts::sendStatEvent(QStringLiteral("e"), text).isEmpty())
            << text.toStdString();
    }
}

// Scripts whose callee may be shown start with it up to the parenthesis; setInputText and an empty
// script show only "script(". The script's length must appear in the logged text, while the token
// and the typed words never do.
TEST(PageScriptsTest, ALoggedScriptShowsItsCalleeButNoTokenOrTypedText) {
    const struct {
        QString script;
        QString logged;
    } cases[] = {
        {PageScripts::localStorageSetItem(QStringLiteral("PELORIN_TOKEN"),
                                          QStringLiteral("s3cr3t")),
         QStringLiteral("localStorage.setItem(")},
        {PageScripts::setInputText(QStringLiteral("my typed words")), QStringLiteral("script(")},
        {PageScripts::sebrSetMessage(QStringLiteral("s3cr3t")), QStringLiteral("SEBR.setMessage(")},
        {QString(), QStringLiteral("script(")},
    };
    for (const auto& c : cases) {
        const QString logged = PageScripts::forLog(c.script);
        EXPECT_TRUE(logged.startsWith(c.logged)) << logged.toStdString();
        EXPECT_TRUE(logged.contains(QString::number(c.script.size()))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(QLatin1String("s3cr3t"))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(QLatin1String("typed"))) << logged.toStdString();
    }
}

} // namespace
