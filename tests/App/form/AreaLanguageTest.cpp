// The area check of the main window against a loopback backend, and what applying an area
// does: the check timer, the device's recognition language and the device page's script.

#include "DevicePageFixture.h"
#include "support/HttpFixture.h"

#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "logic/client/ServiceSettings.h"
#include "util/AppHelper.h"
#include "util/PageScripts.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

using pagetest::DevicePageFixture;
using testhttp::ScriptedReply;

// Every test reads and writes the same application configuration through this accessor. TearDown
// puts the check interval and the fixed area back, but it does not restore the API base.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

/// One backend for the program: the area client keeps the base it was made with.
testhttp::HttpFixture& backend() {
    // The function-local static starts one loopback server on first call and keeps it until the
    // program exits. SetUp writes its origin before the base fixture builds the window, so the
    // window's area client is made pointing at it.
    static testhttp::HttpFixture fixture;
    return fixture;
}

/// A device page stand-in: keeps the scripts it is asked to run.
class ScriptRecorder : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE makes the method reachable by name through Qt's meta-object system. Each call
    // appends the code and reports success, so a test can count and compare what a page was asked
    // to run.
    Q_INVOKABLE bool runJs(const QString& code) {
        scripts << code;
        return true;
    }
    QStringList scripts;
};

// The same name is used for the catalogue file written in SetUp and for RunEnv::edition, so the
// languages read during a test come from that file.
const char* const Edition = "areatest";

class AreaLanguage : public DevicePageFixture {
protected:
    void SetUp() override {
        // This must come before DevicePageFixture::SetUp, which creates the window whose area
        // requests should land on the loopback server's /api/ root.
        settings().setValue(QLatin1String(ServiceSettings::AreaApiBaseKey),
                            backend().origin() + QStringLiteral("/api/"));
        DevicePageFixture::SetUp();
        // mkpath creates any missing parents and also succeeds when the folder already exists.
        // Both entries written below are of type ASR, which is why the recognition test expects
        // two ASR bindings.
        const QString folder = AppHelper::instance()->GetAppDataPath() + "/config/language";
        QDir().mkpath(folder);
        editionFile = folder + "/" + Edition + ".json";
        QFile file(editionFile);
        // A fatal failure here skips the test body, which would otherwise run without the
        // edition's catalogue.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"language": "英语", "type": "ASR", "area": "93a0e46b,XF_ASR"},
                       {"language": "中文简体,XF普通话", "type": "ASR", "area": "93a0e46b,XF_ASR"}])");
        file.close();
        RunEnv::edition = QString::fromLatin1(Edition);
    }
    void TearDown() override {
        // Run-environment and configuration state outlives the fixture, so it is reset here. That
        // way no later test sees the stack ScriptRecorder, an interval or a fixed area left
        // behind; -1 and 0 are the values the timer cases treat as no interval and no fixed area.
        RunEnv::deviceView = nullptr;
        settings().refreshAreaLanguage = -1;
        settings().userArea = 0;
        QFile::remove(editionFile);
        DevicePageFixture::TearDown();
    }
    /// The current device with a recognition language.
    DeviceContext* deviceSpeaking(const QString& language) {
        // The device borrows the fixture's setting member, which stays alive for the whole test.
        // Becoming the current device is what makes updateAreaLanguage act on that setting.
        DeviceContext* context = addContext(QStringLiteral("area"), 7);
        context->setting = &setting;
        setting.asr_languageAndAccent = language;
        RunEnv::setCurrentDevice(context);
        return context;
    }

    QString editionFile;
    BaseSetting setting;
};

TEST_F(AreaLanguage, TheLocationDecidesTheAreaAndOnlyAChangeIsApplied) {
    QString location;
    // The handler captures location by reference. Each step writes it before the check, so every
    // reply carries that step's location.
    backend().server.setHandler([&location](const testhttp::RecordedRequest&) {
        return ScriptedReply::text(
            testhttp::HttpFixture::envelope("0", "\"203.0.113.9\"", location.toUtf8()));
    });
    // The application server the rest of the program uses does not move the area check.
    const QString appServer = settings().appServer;
    // Port 9 on this machine points the application server elsewhere. Requests still reaching the
    // loopback backend show that the area check follows the area base, not appServer.
    settings().appServer = QStringLiteral("127.0.0.1:9");
    // Starting from area 2 makes the first step, which yields area 1, a change that counts as
    // applied.
    RunEnv::area = 2;
    struct Step {
        const char* location;
        int area;
        int applied;
    };
    // The applied column rises only when the area differs from the previous one. The first step
    // goes from 2 to 1 (applied 1), the Beijing step stays at 1, the Hong Kong step moves to 2
    // (applied 2), the Sichuan step to 1 (applied 3), the US step to 2 (applied 4). An empty
    // location keeps the area it had and applies nothing.
    const Step steps[] = {
        {"中国 广东省 深圳市", 1, 1}, {"中国 北京市", 1, 1},
        {"中国 香港", 2, 2},          {"中国 澳门", 2, 2},
        {"中国台湾 台北", 2, 2},      {"中国 四川省", 1, 3},
        {"美国 加利福尼亚", 2, 4},    {"", 2, 4},
        {"中国 上海市", 1, 5},        {"", 1, 5},
    };
    int answered = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.location);
        location = QString::fromUtf8(step.location);
        const int requests = backend().server.requests.size();
        window->checkUserArea();
        // The wait targets the reply-log count equal to the number of checks made, so each step
        // waits for its own reply rather than an earlier one.
        ++answered;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return logged(QStringLiteral("initialize address : ")) == answered; }));
        EXPECT_EQ(backend().server.requests.size(), requests + 1);
        EXPECT_TRUE(backend().last().path().contains("api/api-product/ipBlack/getClientIpAddress"));
        EXPECT_EQ(RunEnv::area, step.area);
        EXPECT_EQ(logged(QStringLiteral("Timer slot ,lastGetAreaVal:")), step.applied);
        // Only non-empty locations are compared with RunEnv::location.
        if (!location.isEmpty()) {
            EXPECT_EQ(RunEnv::location, location);
        }
    }
    settings().appServer = appServer;
}

TEST_F(AreaLanguage, TheAreaRootGoesOverTlsExceptToThisMachine) {
    const std::pair<const char*, const char*> cases[] = {
        {"api.example.com", "https://api.example.com/api/"},
        {"http://api.example.com/api/", "https://api.example.com/api/"},
        {"https://api.example.com/api", "https://api.example.com/api/"},
        {"http://127.0.0.1:5/api/", "http://127.0.0.1:5/api/"},
        {"http://localhost:5/api/", "http://localhost:5/api/"},
    };
    for (const auto& c : cases) {
        settings().setValue(QLatin1String(ServiceSettings::AreaApiBaseKey), QString(c.first));
        EXPECT_EQ(ServiceSettings::areaApiBase(), QString(c.second)) << c.first;
    }
}

TEST_F(AreaLanguage, TheCheckTimerRunsOnlyWithAnIntervalAndNoFixedArea) {
    struct Case {
        const char* name;
        int interval;
        int userArea;
        bool runningBefore;
        bool runningAfter;
    };
    // With interval -1 the timer is left as it was, even with a fixed area. With an interval it
    // starts when userArea is 0 and stops when a fixed area is set.
    const Case cases[] = {
        {"no interval", -1, 0, false, false},
        {"no interval, running", -1, 2, true, true},
        {"interval, stopped", 30, 0, false, true},
        {"fixed area while running", 30, 2, true, false},
        {"fixed area, stopped", 30, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().refreshAreaLanguage = c.interval;
        settings().userArea = c.userArea;
        // 60 seconds is long enough that the timer cannot fire within a case.
        if (c.runningBefore)
            window->areaTimer()->start(60000);
        else
            window->areaTimer()->stop();
        window->updateAreaLanguage();
        EXPECT_EQ(window->areaTimer()->isActive(), c.runningAfter);
    }
    // The timer is stopped so no check fires after the last case.
    window->areaTimer()->stop();
}

TEST_F(AreaLanguage, TheRecognitionLanguageIsRepairedForTheAreasBindings) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"AUTO", "en_us"}, {"auto", "en_us"}, {"ja_jp", ""}, {"en_us", "en_us"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        deviceSpeaking(QString::fromUtf8(c.before));
        window->updateAreaLanguage();
        EXPECT_EQ(setting.asr_languageAndAccent, QString::fromUtf8(c.after));
    }
    // The catalogue's bindings are those of the device's edition.
    EXPECT_EQ(RunEnv::languages()->settingsOfCategory(Engines::ASR).size(), 2);
}

TEST_F(AreaLanguage, TheDevicePageIsAskedForItsLanguageAgain) {
    ScriptRecorder page;
    // This first call happens while no device view is set, so it records nothing; that is why
    // exactly one script is expected.
    window->updateAreaLanguage();
    RunEnv::deviceView = &page;
    window->updateAreaLanguage();
    ASSERT_EQ(page.scripts.size(), 1);
    EXPECT_EQ(page.scripts.first(), PageScripts::updateAsrLang());
    // The literal comparison includes the whitespace, so any change to the script's text also
    // fails here.
    EXPECT_EQ(page.scripts.first(),
              QStringLiteral("\n             {const { updateAsrLang } = window;\n"
                             "             updateAsrLang();}\n         "));
}

} // namespace

#include "AreaLanguageTest.moc"
