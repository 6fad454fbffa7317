#include "HandleAppFixture.h"
#include "support/MainWindowCalls.h"
#include "support/RecordingDesktop.h"

#include "logic/common/DeviceHardwareInfo.h"
#include "qui/QUIHelper.h"
#include "util/AppHelper.h"
#include "util/RestartHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

/// A main window, question box and mail sender that record what the queries ask of them.
class SettingsQueryTest : public HandleAppFixture {
protected:
    void SetUp() override {
        HandleAppFixture::SetUp();
        QUIHelper::setQuestionAnswerer([this](const QString& text) {
            questions << text;
            return reply;
        });
        Handle_App::setMailSender([this](const QString& subject, const QString& body,
                                         const QStringList& attachments,
                                         const std::function<void(int, const QString&)>& done) {
            mails << Mail{subject, body, attachments};
            done(mailCode, mailText);
        });
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    }
    void TearDown() override {
        QUIHelper::setQuestionAnswerer({});
        Handle_App::setMailSender({});
        HandleAppFixture::TearDown();
    }

    DeviceContext* useDeviceWithSerial(const char* serial) {
        DeviceContext* context = useDevice();
        context->device = new DeviceHardwareInfo();
        context->device->setSerial(QString::fromUtf8(serial));
        context->device->setFirmware(7);
        return context;
    }

    static QMap<QString, QVariant> mail(const char* contact, const char* phone, bool withLog) {
        return {{"contact", QString::fromUtf8(contact)},
                {"phoneNum", QString::fromUtf8(phone)},
                {"content", QStringLiteral("body")},
                {"withLog", withLog ? QStringLiteral("true") : QStringLiteral("false")}};
    }

    struct Mail {
        QString subject;
        QString body;
        QStringList attachments;
    };
    testsupport::MainWindowCalls window{"onLangChanged()", "checkCustomVersion(QString)"};
    QStringList questions;
    int reply = 65536;
    QList<Mail> mails;
    int mailCode = 0;
    QString mailText = QStringLiteral("邮件发送成功!");
};

TEST_F(SettingsQueryTest, LanguageChangeRetranslatesOnceAndProxyIsNeverCleared) {
    config().setLanguage(QStringLiteral("zh"));
    config().setProxyServer(QStringLiteral("http://10.0.0.1:8080"));
    EXPECT_EQ(call(QStringLiteral("app/setAppSetting")).message, QStringLiteral("请求没有参数"));

    const RestfulResult same =
        call(QStringLiteral("app/setAppSetting"), {{"lang", "zh"}, {"proxyServer", ""}});
    EXPECT_EQ(same.code, 0);
    EXPECT_FALSE(answer(same).contains(QStringLiteral("data")));
    call(QStringLiteral("app/setAppSetting"), {{"lang", "en"}});
    QCoreApplication::processEvents();
    EXPECT_EQ(window.texts(), QStringList{"onLangChanged()"});
    EXPECT_EQ(config().language, QStringLiteral("en"));
    EXPECT_EQ(config().proxyServer, QStringLiteral("http://10.0.0.1:8080"));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(SettingsQueryTest, PagesSeeTheProxyPasswordMaskedAndSendingItBackKeepsIt) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"http://alice:s3cr@t@10.0.0.1:8080", "http://alice:***@10.0.0.1:8080"},
        {"alice:s3cret@10.0.0.1:8080", "alice:***@10.0.0.1:8080"},
        {"http://10.0.0.1:8080", "http://10.0.0.1:8080"},
        {"10.0.0.1:8080", "10.0.0.1:8080"},
    };
    for (const auto& c : cases) {
        config().setProxyServer(QString::fromUtf8(c.stored));
        const RestfulResult shown = call(QStringLiteral("app/appSetting"));
        EXPECT_EQ(answer(shown).value("data").toObject().value("proxyServer").toString(),
                  QString::fromUtf8(c.shown))
            << c.stored;
        call(QStringLiteral("app/setAppSetting"), {{"proxyServer", QString::fromUtf8(c.shown)}});
        EXPECT_EQ(config().proxyServer, QString::fromUtf8(c.stored)) << c.stored;
    }
    call(QStringLiteral("app/setAppSetting"), {{"proxyServer", QStringLiteral("10.0.0.2:3128")}});
    EXPECT_EQ(config().proxyServer, QStringLiteral("10.0.0.2:3128"));
}

// Values the settings page or a REST caller may send, and what the settings file holds after.
struct SettingValueCase {
    const char* name;
    const char* key;
    QString value;
    int code;
    /// What the file holds for the key after the call (it held the stored value before).
    const char* filed;
};

class SettingValueTable : public SettingsQueryTest,
                          public ::testing::WithParamInterface<SettingValueCase> {};

TEST_P(SettingValueTable, OnlyListedLanguagesAndHostPortProxiesAreStored) {
    const SettingValueCase& c = GetParam();
    config().setLanguage(QStringLiteral("zh"));
    config().setProxyServer(QStringLiteral("alice:s3cret@10.0.0.1:8080"));
    const QString key = QString::fromLatin1(c.key);
    const RestfulResult result = call(QStringLiteral("app/setAppSetting"), {{key, c.value}});
    EXPECT_EQ(result.code, c.code) << result.message.toStdString();
    if (c.code != 0) {
        EXPECT_FALSE(result.message.isEmpty());
    }
    const QString setting = key == QLatin1String("lang") ? QStringLiteral("/Setting/Language")
                                                         : QStringLiteral("/Setting/ProxyServer");
    EXPECT_EQ(config().value(setting).toString(), QString::fromUtf8(c.filed));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.calls().isEmpty(),
              key != QLatin1String("lang") || c.code != 0 || c.value == QLatin1String("zh"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingValueTable,
    ::testing::Values(
        SettingValueCase{"ListedLanguage", "lang", QStringLiteral("en"), 0, "en"},
        SettingValueCase{"SameLanguage", "lang", QStringLiteral("zh"), 0, "zh"},
        SettingValueCase{"UnlistedLanguage", "lang", QStringLiteral("kor"), 1, "zh"},
        SettingValueCase{"EmptyLanguage", "lang", QString(), 1, "zh"},
        SettingValueCase{"LongLanguage", "lang", QString(6000, QLatin1Char('e')), 1, "zh"},
        SettingValueCase{"LanguageWithControls", "lang", QStringLiteral("en\n\0x"), 1, "zh"},
        SettingValueCase{"HostAndPort", "proxyServer", QStringLiteral("proxy.example.lan:3128"), 0,
                         "proxy.example.lan:3128"},
        SettingValueCase{"HostAlone", "proxyServer", QStringLiteral("10.0.0.3"), 0, "10.0.0.3"},
        SettingValueCase{"HighestPort", "proxyServer", QStringLiteral("h:65535"), 0, "h:65535"},
        SettingValueCase{"EmptyProxyKeepsTheStoredOne", "proxyServer", QString(), 0,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"MaskedEchoKeepsTheStoredOne", "proxyServer",
                         QStringLiteral("alice:***@10.0.0.1:8080"), 0,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"FileUrl", "proxyServer", QStringLiteral("file:///etc/passwd"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"Scheme", "proxyServer", QStringLiteral("http://10.0.0.3:80"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"NewUserPart", "proxyServer", QStringLiteral("bob:pw@10.0.0.3:80"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"PortZero", "proxyServer", QStringLiteral("10.0.0.3:0"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"PortTooHigh", "proxyServer", QStringLiteral("10.0.0.3:65536"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"PortNotANumber", "proxyServer", QStringLiteral("10.0.0.3:http"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"NewlineInHost", "proxyServer", QStringLiteral("10.0.0.3\nX-A: b"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"FinalLineFeedAfterPort", "proxyServer", QStringLiteral("host:80\n"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"FinalLineFeedAfterHost", "proxyServer", QStringLiteral("10.0.0.9\n"), 1,
                         "alice:s3cret@10.0.0.1:8080"},
        SettingValueCase{"TooLong", "proxyServer",
                         QString(300, QLatin1Char('a')) + QStringLiteral(":80"), 1,
                         "alice:s3cret@10.0.0.1:8080"}),
    [](const ::testing::TestParamInfo<SettingValueCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(SettingsQueryTest, ARefusedValueRefusesTheWholeRequest) {
    config().setLanguage(QStringLiteral("zh"));
    config().setProxyServer(QStringLiteral("10.0.0.1:8080"));
    const RestfulResult result = call(QStringLiteral("app/setAppSetting"),
                                      {{"lang", "en"}, {"proxyServer", "file:///etc/passwd"}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(config().value(QStringLiteral("/Setting/Language")).toString(), QStringLiteral("zh"));
    EXPECT_EQ(config().value(QStringLiteral("/Setting/ProxyServer")).toString(),
              QStringLiteral("10.0.0.1:8080"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.calls().isEmpty());
}

TEST_F(SettingsQueryTest, AutoStartIsReportedOnlyWhenItTookEffect) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/autostart");
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).path());
    {
        // A file where the entry's folder belongs: the entry cannot be written.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const RestfulResult failed = call(QStringLiteral("app/setAppSetting"), {{"autoStart", "1"}});
    EXPECT_EQ(failed.code, 0);
    EXPECT_FALSE(failed.object.contains(QStringLiteral("autoStart")));

    QFile::remove(folder);
    const RestfulResult done = call(QStringLiteral("app/setAppSetting"), {{"autoStart", "true"}});
    EXPECT_EQ(done.object.value(QStringLiteral("autoStart")), QJsonValue(true));
    EXPECT_TRUE(call(QStringLiteral("app/appSetting")).object.value("isAutoStart").toBool());
    call(QStringLiteral("app/setAppSetting"), {{"autoStart", "0"}});
}

TEST_F(SettingsQueryTest, CacheClearingAsksAndOnlyYesArmsTheRestart) {
    config().setCleanCache(false);
    call(QStringLiteral("app/setAppSetting"), {{"cleanCache", "0"}});
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), QStringLiteral("修改生效需要重启程序，是否重启?"));
    EXPECT_FALSE(config().cleanCache);
    EXPECT_FALSE(RestartHelper::isArmed());

    reply = 16384;
    call(QStringLiteral("app/setAppSetting"), {{"cleanCache", ""}});
    EXPECT_TRUE(config().cleanCache);
    EXPECT_TRUE(RestartHelper::isArmed());
    EXPECT_EQ(RestartHelper::restartArguments(),
              (QStringList{"--after-pid", QString::number(QCoreApplication::applicationPid())}));
}

TEST_F(SettingsQueryTest, AppSettingShowsFirmwareOnlyWithADevice) {
    const RestfulResult none = call(QStringLiteral("app/appSetting"));
    EXPECT_FALSE(none.object.contains(QStringLiteral("firmwareVer")));
    EXPECT_EQ(
        values(none.object.value(QStringLiteral("langList")).toArray(), QStringLiteral("lang")),
        (QStringList{"zh", "en"}));
    EXPECT_TRUE(none.object.value(QStringLiteral("cachePath"))
                    .toString()
                    .endsWith(QStringLiteral("/Cache")));
    useDeviceWithSerial("SN1");
    EXPECT_EQ(call(QStringLiteral("app/appSetting")).object.value("firmwareVer").toInt(), 7);

    EXPECT_EQ(call(QStringLiteral("app/checkVersion"), {{"version", "1.2"}}).data,
              QStringLiteral("{}"));
    EXPECT_EQ(window.texts(), QStringList{"checkCustomVersion(\"1.2\")"});
}

TEST_F(SettingsQueryTest, MailSubjectNamesContactPhoneAndSender) {
    useDeviceWithSerial("SN1");
    const struct {
        const char* contact;
        const char* phone;
        const char* subject;
    } cases[] = {
        {"Li", "138", "[Li-138] [SN1] 用户反馈 - QtPelorin V2.1.0"},
        {"Li", "", "[Li] [SN1] 用户反馈 - QtPelorin V2.1.0"},
        {"Li\r\nBcc: x@y", "13\n8", "[LiBcc: x@y-138] [SN1] 用户反馈 - QtPelorin V2.1.0"},
    };
    for (const auto& c : cases) {
        mails.clear();
        const RestfulResult result =
            call(QStringLiteral("app/sendEmail"), mail(c.contact, c.phone, false));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.message, QStringLiteral("成功发送"));
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(mails.first().subject, QString::fromUtf8(c.subject));
        EXPECT_EQ(mails.first().body, QStringLiteral("body"));
    }
    RunEnv::currentDevice = nullptr;
    mails.clear();
    call(QStringLiteral("app/sendEmail"), mail("Li", "", false));
    ASSERT_EQ(mails.size(), 1);
    const QString expectedIdentity = AppHelper::getMacAddress().remove(QLatin1Char(':'));
    EXPECT_TRUE(
        mails.first().subject.startsWith(QStringLiteral("[Li] [%1] ").arg(expectedIdentity)));
    if (!expectedIdentity.isEmpty()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{12}$"))
                        .match(expectedIdentity)
                        .hasMatch());
    }

    QMap<QString, QVariant> noPhone = mail("Li", "", false);
    noPhone.remove(QStringLiteral("phoneNum"));
    EXPECT_EQ(call(QStringLiteral("app/sendEmail"), noPhone).message,
              QStringLiteral("请求参数错误"));
    EXPECT_EQ(call(QStringLiteral("app/sendEmail")).message, QStringLiteral("请求没有参数"));
}

TEST_F(SettingsQueryTest, AttachmentsAreLogsThenDumpsAndFailuresAreReported) {
    const QString root = AppHelper::instance()->GetAppDataPath();
    QDir().mkpath(root + QStringLiteral("/logs/old"));
    for (const QString& name : {QStringLiteral("/logs/a.log"), QStringLiteral("/crash.dmp"),
                                QStringLiteral("/notes.txt")}) {
        QFile file(root + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    call(QStringLiteral("app/sendEmail"), mail("Li", "", false));
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails.last().attachments.isEmpty());
    call(QStringLiteral("app/sendEmail"), mail("Li", "", true));
    // The program's own log may lie in the log folder too; the dump comes after every log.
    const QStringList attached = mails.last().attachments;
    ASSERT_GE(attached.size(), 2);
    EXPECT_TRUE(attached.contains(QDir(root).absoluteFilePath(QStringLiteral("logs/a.log"))));
    EXPECT_EQ(attached.last(), QDir(root).absoluteFilePath(QStringLiteral("crash.dmp")));
    for (const QString& path : attached.mid(0, attached.size() - 1))
        EXPECT_TRUE(path.startsWith(QDir(root).absoluteFilePath(QStringLiteral("logs/"))))
            << path.toStdString();
    EXPECT_FALSE(attached.contains(QDir(root).absoluteFilePath(QStringLiteral("logs/old"))));

    mailCode = 1;
    mailText = QStringLiteral("连接邮件服务器失败!");
    testsupport::LogCapture::instance().clear();
    const RestfulResult failed = call(QStringLiteral("app/sendEmail"), mail("Li", "", false));
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.message, QStringLiteral("连接邮件服务器失败!"));
    EXPECT_FALSE(testsupport::LogCapture::instance()
                     .matching(QStringLiteral("连接邮件服务器失败!"))
                     .isEmpty());
}

TEST_F(SettingsQueryTest, SmallQueriesAnswerWithoutData) {
    config().setFirstOpened(true);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject json = answer(call(QStringLiteral("app/guideIsOpened")));
        EXPECT_EQ(json.value(QStringLiteral("message")).toString(), QStringLiteral("获取成功"));
        EXPECT_FALSE(config().isFirstOpened);
    }
    EXPECT_EQ(answer(call(QStringLiteral("system/socket/connects"))).keys(),
              (QStringList{"code", "message", "request"}));
    testsupport::RecordingLauncher launcher;
    EXPECT_EQ(call(QStringLiteral("app/openMouseSettings")).code, 0);
    EXPECT_EQ(launcher.started, QStringList{QStringLiteral("gnome-control-center mouse")});
}

} // namespace

namespace {
TEST_F(HandleAppFixture, EveryRegisteredQueryAnswersUnderItsOwnName) {
    // Nothing the queries start may reach the desktop of the machine running the test.
    testsupport::RecordingLauncher launcher;
    ASSERT_EQ(registry().size(), 25);
    for (const IDistributor::EntryPtr& entry : registry().entries()) {
        QMap<QString, QVariant> none;
        const RestfulResult result = entry->handler(nullptr, &none);
        EXPECT_NE(result.code, -1) << entry->name.toStdString();
        EXPECT_EQ(result.request.compare(entry->name, Qt::CaseInsensitive), 0)
            << entry->name.toStdString();
    }
}
} // namespace
