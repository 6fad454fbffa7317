// The tester dialog's developer dumps of the run environment.
#include "RunEnv.h"

#include "TUI.h"
#include "config/RunDefaults.h"
#include "device/IDeviceFactory.h"
#include "logic/common/HidHelper.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

const QString separator = QString(30, QLatin1Char('-'));
const QString notBuilt = QStringLiteral("> (not built yet)");

QString logPath(const QString& name) {
    AppHelper* helper = AppHelper::instance();
    helper->mkpathInDataDir(QStringLiteral("/logs"));
    return helper->GetAppDataPath() + QStringLiteral("/logs/") + name;
}

/// Replaces the file with the UTF-8 text; the dumps report nothing when it cannot be written.
void writeDump(const QString& name, const QString& text) {
    QFile file(logPath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QLOG_WARN() << "Cannot write the dump" << file.fileName();
        return;
    }
    file.write(text.toUtf8());
}

QStringList uiLanguageLines() {
    QStringList lines;
    const QJsonArray languages =
        QJsonDocument::fromJson(QUIHelper::readAppLanguages().toUtf8()).array();
    for (const QJsonValue& value : languages) {
        const QJsonObject language = value.toObject();
        lines << language.value(QStringLiteral("languageCode")).toString() + QStringLiteral(" - ") +
                     language.value(QStringLiteral("languageName")).toString();
    }
    return lines;
}

} // namespace

bool RunEnv::isLogOpen() {
    return logFile && logStream;
}

void RunEnv::dumpBlueTooth() {
    QLOG_WARN() << "RunEnv::dumpBlueTooth: not built yet";
}

void RunEnv::openBlueToothLog() {
    closeBlueToothLog();
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss"));
    logFile = new QFile(logPath(QStringLiteral("当前蓝牙设备-%1.log").arg(time)));
    if (!logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QLOG_WARN() << "Cannot write the dump" << logFile->fileName();
    }
    logStream = new QTextStream(logFile);
    logStream->setCodec("UTF-8");
}

void RunEnv::closeBlueToothLog() {
    if (!logFile && !logStream)
        return;
    Toast::instance()->show(0, QStringLiteral("蓝牙设备检索完成!"), 2000);
    if (logStream)
        logStream->flush();
    delete logStream;
    logStream = nullptr;
    if (logFile)
        logFile->close();
    delete logFile;
    logFile = nullptr;
}

void RunEnv::dumpHid() {
    QFile file(logPath(QStringLiteral("当前Usb设备.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QLOG_WARN() << "Cannot write the dump" << file.fileName();
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    HidHelper::instance().enumerate(0, 0, &stream);
    stream << "\n";
}

QString RunEnv::deviceConfigText() {
    QStringList lines;
    lines
        << QStringLiteral("# 0. 配置文档")
        << QStringLiteral("[>> 配置文档(语雀)](%1)").arg(QStringLiteral(PELORIN_DEVICE_CONFIG_DOC))
        << QString();
    lines << QStringLiteral("# 1. 可配置项, 请根据情况选择")
          << QStringLiteral("1) 默认开启的, 需要配置在disableFunctions才能关闭功能或者UI")
          << QStringLiteral("2) 默认关闭的, 需要配置在enableFunctions才能开启功能或者UI")
          << QStringLiteral("3) 如果配置反了不会有效果") << QString();
    lines << QStringLiteral("## 1.1 鼠标") << QStringLiteral("> 见文档, 以文档为准 ") << separator
          << QString();
    lines << QStringLiteral("## 1.2 键值定制") << QStringLiteral("KeyAction {} ")
          << QStringLiteral("见文档, 以文档为准") << separator << QString();
    lines << QStringLiteral("# 2. 国际化使用的Key")
          << QStringLiteral("1) 需要I18N的字符需要在函数TUI::initTranslations里初始化")
          << QStringLiteral("2) 在Json中填入key");
    for (auto it = TUI::translations.constBegin(); it != TUI::translations.constEnd(); ++it)
        lines << QStringLiteral("> ") + it.key();
    lines << separator << QString();
    lines << QStringLiteral("# 3. UI语言选项") << uiLanguageLines() << separator << QString();
    lines << QStringLiteral("# 6. 设备创建工厂信息");
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList())
        lines << factory->dump();
    lines << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void RunEnv::dumpDeviceConfig() {
    writeDump(QStringLiteral("设备配置.md"), deviceConfigText());
}

QString RunEnv::languageText() {
    // The engine records and the language catalogue are not built yet: their sections hold
    // one gap line each, and no record (so no key or secret) can reach the file.
    QLOG_WARN() << "RunEnv::dumpLanguage: Engines and Languages not built yet";
    QStringList lines;
    lines << QStringLiteral("========语言配置文档======")
          << QStringLiteral(PELORIN_LANGUAGE_CONFIG_DOC) << separator << QString();
    lines << QStringLiteral("===== UI语言选项 ====== ") << uiLanguageLines() << separator
          << QString();
    lines << QStringLiteral("===== 引擎分类 EngineCatetory ====== ") << notBuilt << QString();
    lines << QStringLiteral("===== 引擎种类 EngineType ====== ") << notBuilt << QString();
    lines << QStringLiteral("===== 系统中可用的引擎, 及其对应的AppId ====== ") << notBuilt;
    lines << QString() << QStringLiteral("===== 引擎参数 ====== ") << notBuilt;
    lines << QString() << QString()
          << QStringLiteral("===== 当前版本的语言配置 1 - 国内, 2 - 国外 ====== ") << notBuilt;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void RunEnv::dumpLanguage() {
    writeDump(QStringLiteral("语言配置.txt"), languageText());
}
