/*
 * Builds the developer panel in code and wires each button by object name to its on_<name>_clicked
 * slot. Dump and open buttons call into the run environment and the desktop. Buttons that change
 * the app configuration write it and then call restartApp, which runs a test's restarter if one is
 * set and otherwise quits so the restart helper can launch a new process. The constructor hides
 * the model, environment and area groups unless the debug UI setting contains "mode", which the
 * two test-environment buttons set and the production button clears.
 */
#include "form/dialog/TesterDialog.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/dialog/PakageHelperDialog.h"
#include "logic/client/MainClientV2.h"
#include "logic/client/ServiceSettings.h"
#include "orm/http/RawHttpInterceptor.h"
#include "qui/Toast.h"
#include "qui/control/ClickableLabel.h"
#include "systems/DesktopLauncher.h"
#include "util/AppHelper.h"
#include "util/RestartHelper.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QReadLocker>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

const char kNotConfigured[] = "not configured";

// Every setting change in this file goes through this one app configuration object.
AppConfig& settings() {
    return Configurations::get()->appConfig;
}

QString dataRoot() {
    return AppHelper::instance()->GetAppDataPath();
}

// A function-local static, so the restarter from setRestarter holds for all dialogs and the static
// restartApp can reach it without an instance.
std::function<void()>& restarterSlot() {
    static std::function<void()> restarter;
    return restarter;
}

// Shows the text as a toast for 2000 ms; every refusal shown to the user in this file goes through
// here.
void warn(const QString& text) {
    Toast::instance()->show(1, text, 2000);
}

void warnNoDevice() {
    warn(QObject::tr("没有当前设备!"));
}

// connectSlotsByName matches this object name against on_<name>_clicked, so renaming a button
// unhooks its slot.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QHBoxLayout* row(QGroupBox* box, const char* name) {
    auto* layout = new QHBoxLayout(box);
    layout->setObjectName(QLatin1String(name));
    return layout;
}

} // namespace

TesterDialog::TesterDialog(QWidget* parent) : QDialog(parent) {
    buildForm();
    setStyleSheet(QStringLiteral(
        "QPushButton {border: 1px solid black;border-radius: 5px;padding: 5px;background-color: "
        "#EEE;color: black;}QPushButton:hover {background-color: #AAA;}"));
    // Only a positive stored model is shown: the clear button stores -1, which leaves the field
    // empty after the restart.
    if (settings().mockModel > 0)
        m_model->setText(QString::number(settings().mockModel));
    const QString documentation = ServiceSettings::documentationUrl();
    m_docUrl->setLink(documentation);
    // Without an address the label reports its press instead of opening anything.
    connect(m_docUrl, &ClickableLabel::clicked, this,
            [] { warn(QStringLiteral("配置说明文档: ") + QLatin1String(kNotConfigured)); });

    // The dialog opens 200 px right of the cursor, at 600 by 400, or 600 by 700 when the hidden
    // groups are shown.
    const QPoint at = QCursor::pos() + QPoint(200, 0);
    for (QWidget* hidden : {static_cast<QWidget*>(m_modelGroup), static_cast<QWidget*>(m_envGroup),
                            static_cast<QWidget*>(m_areaGroup), static_cast<QWidget*>(m_docUrl)})
        hidden->hide();
    setGeometry(at.x(), at.y(), 600, 400);
    // Case-insensitive substring test: "devmode" and "kvelmode", written by the environment
    // buttons, both match, so after switching to either test environment the groups appear; the
    // empty value from the production button hides them.
    if (settings().enableDebugUI.contains(QLatin1String("mode"), Qt::CaseInsensitive)) {
        for (QWidget* shown :
             {static_cast<QWidget*>(m_modelGroup), static_cast<QWidget*>(m_envGroup),
              static_cast<QWidget*>(m_areaGroup), static_cast<QWidget*>(m_docUrl)})
            shown->show();
        setGeometry(at.x(), at.y(), 600, 700);
    }
}

TesterDialog::~TesterDialog() = default;

void TesterDialog::buildForm() {
    setObjectName(QStringLiteral("TesterDialog"));
    setWindowTitle(tr("开发测试工具"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    // Rows 1 and 3 of the info grid stay empty; the dump-folder button at row 4 spans both
    // columns.
    layout->setSpacing(0);

    QGroupBox* info = group(this, "groupBox", tr("信息输出"));
    info->setMinimumSize(0, 0);
    auto* grid = new QGridLayout(info);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->addWidget(button(info, "btnDumpLanguage", tr("Dump语言配置")), 0, 0);
    grid->addWidget(button(info, "btnDumpDevice", tr("Dump设备配置")), 0, 1);
    grid->addWidget(button(info, "btnDumpHid", tr("Dump 当前USB设备")), 2, 0);
    grid->addWidget(button(info, "btnDumpBlueTooth", tr("Dump 当前蓝牙设备(低功耗)")), 2, 1);
    grid->addWidget(button(info, "btnOpenDumpFolder", tr("打开Dump目录")), 4, 0, 1, 2);
    layout->addWidget(info);

    m_docUrl = new ClickableLabel(this);
    m_docUrl->setObjectName(QStringLiteral("lbDocUrl"));
    m_docUrl->setText(tr("配置说明文档"));
    m_docUrl->setStyleSheet(QStringLiteral("color: rgb(85, 0, 0);\ntext-decoration: underline;\n"
                                           "font: 10pt \"Microsoft YaHei UI\";\n"));
    layout->addWidget(m_docUrl);

    QGroupBox* files = group(this, "groupBox_2", tr("文件和目录"));
    files->setMinimumHeight(80);
    grid = new QGridLayout(files);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->addWidget(button(files, "btnOpenAppConfig", tr("打开(App配置)")), 0, 0);
    grid->addWidget(button(files, "btnOpenDeviceConfig", tr("打开当前(设备配置)")), 0, 1);
    grid->addWidget(button(files, "btnOpenUserConfig", tr("打开当前设备关联的(用户配置)")), 1, 0);
    grid->addWidget(button(files, "btnOpenLanguageConfig", tr("打开当前设备关联的(语言配置)")), 1,
                    1);
    grid->addWidget(button(files, "btnOpenConfigFolder", tr("打开配置目录")), 4, 0);
    grid->addWidget(button(files, "btnOpenLogFolder", tr("打开日志目录")), 4, 1);
    grid->addWidget(button(files, "btnOpenResource", tr("打开国际化资源目录")), 6, 0);
    layout->addWidget(files);

    m_modelGroup = group(this, "groupBox_6", tr("型号设置"));
    QHBoxLayout* line = row(m_modelGroup, "horizontalLayout_3");
    m_model = new QLineEdit(m_modelGroup);
    m_model->setObjectName(QStringLiteral("leModel"));
    line->addWidget(m_model);
    line->addWidget(button(m_modelGroup, "btnSetMockModel", tr("设置型号并重启")));
    line->addWidget(button(m_modelGroup, "btnCleanMockModel", tr("清空型号并重启")));
    line->addWidget(button(m_modelGroup, "btnCleanServerDeviceInfo", tr("清空型号云端信息")));
    layout->addWidget(m_modelGroup);

    m_envGroup = group(this, "groupBox_7", tr("环境切换"));
    line = row(m_envGroup, "horizontalLayout_4");
    line->addWidget(button(m_envGroup, "btnDisableDebug", tr("生产")));
    line->addWidget(button(m_envGroup, "btnSwitchEnvToTest", tr("测试(生产环境)")));
    line->addWidget(button(m_envGroup, "btnSwitchEnvToDev", tr("测试(开发环境)")));
    layout->addWidget(m_envGroup);

    QGroupBox* tools = group(this, "groupBox_4", tr("工具"));
    line = row(tools, "horizontalLayout");
    line->addWidget(button(tools, "btnReboot", tr("重启")));
    layout->addWidget(tools);

    m_areaGroup = group(this, "groupBox_5", tr("国内外切换"));
    line = row(m_areaGroup, "horizontalLayout_2");
    line->addWidget(button(m_areaGroup, "btnSetArea1", tr("国内")));
    line->addWidget(button(m_areaGroup, "btnSetArea2", tr("国外")));
    line->addWidget(button(m_areaGroup, "btnSetArea0", tr("系统选择")));
    line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_areaGroup);

    // Must come last: it connects only children that already exist, so every named button above
    // has to be created first.
    QMetaObject::connectSlotsByName(this);
}

void TesterDialog::setRestarter(std::function<void()> restarter) {
    // Storing an empty function makes restartApp's check false, which brings back the real
    // restart.
    restarterSlot() = std::move(restarter);
}

void TesterDialog::restartApp() {
    // A set restarter replaces the whole restart, so tests never quit the application.
    if (restarterSlot()) {
        restarterSlot()();
        return;
    }
    // The new process starts from aboutToQuit, once this one's event loop has returned.
    RestartHelper::restartAfterQuit();
    QCoreApplication::quit();
}

void TesterDialog::on_btnDumpLanguage_clicked() {
    RunEnv::dumpLanguage();
}

void TesterDialog::on_btnDumpDevice_clicked() {
    RunEnv::dumpDeviceConfig();
}

void TesterDialog::on_btnOpenDumpFolder_clicked() {
    DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(dataRoot() + QStringLiteral("/logs/")));
}

void TesterDialog::on_btnDumpHid_clicked() {
    RunEnv::dumpHid();
}

void TesterDialog::on_btnDumpBlueTooth_clicked() {
    RunEnv::dumpBlueTooth();
}

void TesterDialog::on_btnOpenConfigFolder_clicked() {
    AppHelper::openLocalFile(dataRoot() + QStringLiteral("/config/"));
}

void TesterDialog::on_btnOpenResource_clicked() {
    // Without a current device this warns but still opens the language folders.
    if (!RunEnv::currentDevice)
        warnNoDevice();
    PakageHelperDialog::openLanguageFolders();
}

void TesterDialog::on_btnOpenDeviceConfig_clicked() {
    QString path;
    if (DeviceContext* current = RunEnv::currentDevice) {
        // productInfo is read under the shared read lock, which ends with the block, before the
        // file is opened.
        QReadLocker lock(&ProductInfo::dataLock());
        if (current->productInfo)
            path = current->productInfo->configFile;
    }
    // An empty path covers no device as well as a device whose product info or config file is
    // missing.
    if (path.isEmpty()) {
        warnNoDevice();
        return;
    }
    AppHelper::openLocalFile(path);
}

void TesterDialog::on_btnOpenAppConfig_clicked() {
    AppHelper::openLocalFile(dataRoot() + QStringLiteral("/config/pelorin.ini"));
}

void TesterDialog::on_btnOpenLogFolder_clicked() {
    AppHelper::openLocalFile(dataRoot() + QStringLiteral("/logs/"));
}

void TesterDialog::on_btnOpenLanguageConfig_clicked() {
    QString edition;
    if (DeviceContext* current = RunEnv::currentDevice) {
        QReadLocker lock(&ProductInfo::dataLock());
        if (current->productInfo)
            edition = current->productInfo->edition;
    }
    // Falls back to the app configuration's edition when no device supplies one, for example when
    // none is connected.
    if (edition.isEmpty())
        edition = settings().edition;
    QLOG_DEBUG() << "edition" << edition;
    // The edition comes from a product description: it names one file of the folder or none.
    const QString path = PakageHelperDialog::isPlainName(edition)
                             ? PakageHelperDialog::pathInside(PakageHelperDialog::languageFolder(),
                                                              edition + QStringLiteral(".json"))
                             : QString();
    // With edition abc the path is abc.json in the language folder; an edition isPlainName
    // rejects, or one pathInside returns empty for, gets this warning instead.
    if (path.isEmpty()) {
        QLOG_WARN() << "The edition names no language file:" << edition;
        warn(tr("版本名无效!"));
        return;
    }
    AppHelper::openLocalFile(path);
}

void TesterDialog::on_btnOpenUserConfig_clicked() {
    DeviceContext* current = RunEnv::currentDevice;
    // The serial lives on the device's setting object, so both must exist before anything is
    // looked up.
    if (!current || !current->setting) {
        warnNoDevice();
        return;
    }
    // The serial comes from the device: it names one file of the settings folder or none.
    const QString serial = current->setting->serialNumber;
    const QString path = PakageHelperDialog::isPlainName(serial)
                             ? DeviceConfigHelper::settingPath(serial)
                             : QString();
    QLOG_DEBUG() << "user config" << path;
    // A serial that isPlainName rejects, or an empty settings path, is refused with a warning
    // instead of being opened.
    if (path.isEmpty()) {
        QLOG_WARN() << "The serial names no settings file:" << serial;
        warn(tr("序列号无效!"));
        return;
    }
    AppHelper::openLocalFile(path);
}

void TesterDialog::on_btnDisableDebug_clicked() {
    // Clearing both the server address and the debug UI value returns to production; after the
    // restart the mode-gated groups are hidden.
    settings().setValue(QStringLiteral("/Setting/AppServer"), QString());
    settings().setEnableDebugUI(QString());
    restartApp();
}

void TesterDialog::on_btnSetArea1_clicked() {
    // Following the button labels, 1 is domestic, 2 abroad and 0 leaves the choice to the system;
    // each takes effect after the restart.
    settings().setUserArea(1);
    restartApp();
}

void TesterDialog::on_btnSetArea2_clicked() {
    settings().setUserArea(2);
    restartApp();
}

void TesterDialog::on_btnSetArea0_clicked() {
    settings().setUserArea(0);
    restartApp();
}

void TesterDialog::on_btnSetMockModel_clicked() {
    const QString text = m_model->text();
    if (text.isEmpty()) {
        warn(tr("请填写型号!"));
        return;
    }
    bool ok = false;
    const int model = text.toInt(&ok, 10);
    // Worked cases: "12a" fails to parse and "0" or "-3" are not positive, so all get this
    // warning; "42" is stored, the app restarts, and the field then shows 42.
    if (!ok || model <= 0) {
        warn(tr("请填写有效型号!"));
        return;
    }
    settings().setValue(QStringLiteral("/Debug/MockModel"), model);
    restartApp();
}

void TesterDialog::on_btnSwitchEnvToDev_clicked() {
    const QString host = ServiceSettings::developmentApiHost();
    // Nothing is written when no development host is configured, so the current environment stays
    // and no restart happens.
    if (host.isEmpty()) {
        QLOG_WARN() << "development application server:" << kNotConfigured;
        warn(QStringLiteral("测试(开发环境): ") + QLatin1String(kNotConfigured));
        return;
    }
    settings().setValue(QStringLiteral("/Setting/AppServer"), host);
    settings().setEnableDebugUI(QStringLiteral("devmode"));
    // Only the development switch clears the first-opened flag; the test and production switches
    // leave it as it is.
    settings().setFirstOpened(false);
    restartApp();
}

void TesterDialog::on_btnSwitchEnvToTest_clicked() {
    // The test environment keeps the default server, with the address cleared, but turns the debug
    // UI on with a value containing "mode".
    settings().setValue(QStringLiteral("/Setting/AppServer"), QString());
    settings().setEnableDebugUI(QStringLiteral("kvelmode"));
    restartApp();
}

void TesterDialog::on_btnCleanMockModel_clicked() {
    settings().setValue(QStringLiteral("/Debug/MockModel"), -1);
    restartApp();
}

void TesterDialog::on_btnCleanServerDeviceInfo_clicked() {
    HttpRequest::RawHttpInterceptor* removal =
        MainClientV2::instance()->removeDeviceBySn(QString());
    QLOG_DEBUG() << "CleanDevice - ";
    if (!removal) {
        // No serial to remove: nothing was sent, so there is no reply to wait for.
        restartApp();
        return;
    }
    // The restart waits for the reply (or its failure) so the removal is not cut off, but
    // not longer than RemovalReplyWaitMs.
    auto done = std::make_shared<bool>(false);
    auto restartOnce = [done] {
        if (*done)
            return;
        *done = true;
        restartApp();
    };
    removal->success([restartOnce](const QString& body) {
        QLOG_DEBUG() << "msg - " << body;
        restartOnce();
    });
    removal->fail([restartOnce](const QString& message, int code) {
        QLOG_DEBUG() << "CleanDevice failed:" << message << code;
        restartOnce();
    });
    // Parented to the application, not the dialog, so the timeout still fires if the dialog closes
    // first; restartApp is static and the lambdas hold no pointer to the dialog.
    QTimer::singleShot(RemovalReplyWaitMs, QCoreApplication::instance(), restartOnce);
}

void TesterDialog::on_btnReboot_clicked() {
    // Restarts without changing any setting.
    restartApp();
}
