// The tester dialog's developer dumps of the run environment.
#include "RunEnv.h"
#include "RunEnvLog.h"

#include "TUI.h"
#include "config/RunDefaults.h"
#include "config/language/AppLanguageList.h"
#include "config/language/EngineConfig.h"
#include "config/language/Engines.h"
#include "config/language/Languages.h"
#include "device/IDeviceFactory.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/common/HidHelper.h"
#include "util/DataRoot.h"
#include "util/Notices.h"

#include "CommException.h"
#include "QsLog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace {

// 30 dashes; they close each section of both guides.
const QString separator = QString(30, QLatin1Char('-'));

QString logPath(const QString& name) {
    // The folder is made on every call, before the path is handed out, so the open below finds it.
    // The result of making it is not checked.
    DataRoot::mkpathInDataDir(QStringLiteral("/logs"));
    return DataRoot::dataRoot() + QStringLiteral("/logs/") + name;
}

/// Replaces the file with the UTF-8 text; the dumps report nothing when it cannot be written.
void writeDump(const QString& name, const QString& text) {
    QFile file(logPath(name));
    // In text mode line feeds are written as the platform's line ends. The result of the write is
    // not checked.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QLOG_WARN() << "Cannot write the dump" << file.fileName();
        return;
    }
    file.write(text.toUtf8());
}

QStringList uiLanguageLines() {
    QStringList lines;
    // Invalid JSON or a non-array document gives an empty array, so no lines. A missing field
    // gives an empty string in its place.
    const QJsonArray languages = QJsonDocument::fromJson(AppLanguageList::read().toUtf8()).array();
    for (const QJsonValue& value : languages) {
        const QJsonObject language = value.toObject();
        lines << language.value(QStringLiteral("languageCode")).toString() + QStringLiteral(" - ") +
                     language.value(QStringLiteral("languageName")).toString();
    }
    return lines;
}

/// "<name>:<value>" for each enumerator, in declaration order.
QStringList enumeratorLines(const QMetaEnum& enumeration) {
    QStringList lines;
    // An enumeration with A = 0 and B = 5 gives "A:0" and "B:5".
    for (int i = 0; i < enumeration.keyCount(); ++i) {
        lines << QString::fromLatin1(enumeration.key(i)) + QLatin1Char(':') +
                     QString::number(enumeration.value(i));
    }
    return lines;
}

QString paramLine(const Languages::LanguageParam& param) {
    // The result reads as the type name, then " - {Key: "<section key>" , Param: <param key>,
    // desc: <ui name>}".
    return Engines::typeName(param.type) + QStringLiteral(" - {Key: \"") + param.sectionKey() +
           QStringLiteral("\" , Param: ") + param.paramKey() + QStringLiteral(", desc: ") +
           param.uiName + QLatin1Char('}');
}

} // namespace

namespace {
// std::mutex rather than QMutex: the thread checker sees its locking.
std::mutex& blueToothLogLock() {
    // This lock is separate from `deviceLock` and guards `logFile` and `logStream` as a pair.
    static std::mutex lock;
    return lock;
}
} // namespace

bool RunEnv::isLogOpen() {
    std::lock_guard<std::mutex> lock(blueToothLogLock());
    // The pointers are set and cleared on the GUI thread while writers run elsewhere, so they are
    // read under the lock.
    return logFile && logStream;
}

bool RunEnvLog::writeBlueToothLog(const QString& text) {
    // The write happens under the lock, so `closeBlueToothLog` cannot take the stream away
    // mid-write. With no log open the text is dropped and false is returned.
    std::lock_guard<std::mutex> lock(blueToothLogLock());
    if (!RunEnv::logFile || !RunEnv::logStream)
        return false;
    *RunEnv::logStream << text;
    return true;
}

void RunEnv::dumpBlueTooth() {
    BlueToothMonitor* monitor = blueToothMonitor();
    // The static is initialised once, so repeated dumps do not connect the signals again and open
    // a log twice per scan.
    static const bool connected = [monitor] {
        QObject::connect(monitor, &BlueToothMonitor::startScan, &RunEnv::openBlueToothLog);
        QObject::connect(monitor, &BlueToothMonitor::finishScan, &RunEnv::closeBlueToothLog);
        return true;
    }();
    Q_UNUSED(connected);
    // Scan start opens the log and scan finish closes it. A failure to start is logged rather than
    // passed on to the dialog.
    try {
        monitor->start(true);
    } catch (const CommException& e) {
        QLOG_ERROR() << "RunEnv::dumpBlueTooth: no Bluetooth scan:" << e.what();
    }
}

void RunEnv::openBlueToothLog() {
    // An earlier log is closed first. The timestamp to the second names each scan's file apart.
    closeBlueToothLog();
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss"));
    auto file = std::make_unique<QFile>(logPath(QStringLiteral("当前蓝牙设备-%1.log").arg(time)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QLOG_WARN() << "Cannot write the dump" << file->fileName();
    }
    // The file and stream are made outside the lock; only the pointer swap below takes it.
    auto stream = std::make_unique<QTextStream>(file.get());
    stream->setCodec("UTF-8");
    std::lock_guard<std::mutex> lock(blueToothLogLock());
    // Ownership passes to the statics until `closeBlueToothLog` takes it back.
    logFile = file.release();
    logStream = stream.release();
}

void RunEnv::closeBlueToothLog() {
    std::unique_ptr<QFile> file;
    std::unique_ptr<QTextStream> stream;
    {
        // Out of reach of the writers first; then closed without the lock.
        std::lock_guard<std::mutex> lock(blueToothLogLock());
        file.reset(std::exchange(logFile, nullptr));
        stream.reset(std::exchange(logStream, nullptr));
    }
    // With nothing open the call returns quietly, without a toast.
    if (!file && !stream)
        return;
    notices::toast(0, QStringLiteral("蓝牙设备检索完成!"), 2000);
    // The stream is flushed and destroyed before its file is closed, since it writes into that
    // file.
    if (stream)
        stream->flush();
    stream.reset();
    if (file)
        file->close();
    file.reset();
}

void RunEnv::dumpHid() {
    QFile file(logPath(QStringLiteral("当前Usb设备.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QLOG_WARN() << "Cannot write the dump" << file.fileName();
        return;
    }
    // Declared after the file, the stream is destroyed first and flushes its text into the
    // still-open file.
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    HidHelper::instance().enumerate(0, 0, &stream);
    stream << "\n";
}

// Builds the text only; the dump and any other caller write it where they need it. The joined
// lines end with a line feed.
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
    // Each factory's own description is added as one line, in the list's order.
    for (IDeviceFactory* factory : IDeviceFactory::deviceFactoryList())
        lines << factory->dump();
    lines << QString();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void RunEnv::dumpDeviceConfig() {
    writeDump(QStringLiteral("设备配置.md"), deviceConfigText());
}

QString RunEnv::languageText() {
    QStringList lines;
    lines << QStringLiteral("========语言配置文档======")
          << QStringLiteral(PELORIN_LANGUAGE_CONFIG_DOC) << separator << QString();
    lines << QStringLiteral("===== UI语言选项 ====== ") << uiLanguageLines() << separator
          << QString();
    lines << QStringLiteral("===== 引擎分类 EngineCatetory ====== ")
          << enumeratorLines(QMetaEnum::fromType<Engines::EngineCatetory>()) << QString();
    lines << QStringLiteral("===== 引擎种类 EngineType ====== ")
          << enumeratorLines(QMetaEnum::fromType<Engines::EngineType>()) << QString();

    lines << QStringLiteral("===== 系统中可用的引擎, 及其对应的AppId ====== ");
    for (const EngineConfig* engine : Engines::instance()->engines()) {
        // Each engine appears as the description, " : key - ", then the app id and type name,
        // quoted.
        lines << engine->desc + QStringLiteral(" : key - \"") + engine->appId + QLatin1Char(',') +
                     Engines::typeName(engine->type) + QLatin1Char('"');
    }

    Languages* languages = Languages::instance();
    lines << QString() << QStringLiteral("===== 引擎参数 ====== ");
    // The lists are sorted because the section map's order follows section keys. Parameters go by
    // type then id; settings go by area, category and id.
    QList<Languages::LanguageParam*> params = languages->paramsBySection().values();
    std::sort(params.begin(), params.end(), [](const auto* a, const auto* b) {
        return std::make_pair(int(a->type), a->id) < std::make_pair(int(b->type), b->id);
    });
    for (const Languages::LanguageParam* param : params)
        lines << paramLine(*param);

    lines << QString() << QString()
          << QStringLiteral("===== 当前版本的语言配置 1 - 国内, 2 - 国外 ====== ");
    QList<Languages::LanguageSetting*> settings = languages->settingsBySection().values();
    std::sort(settings.begin(), settings.end(), [](const auto* a, const auto* b) {
        return std::make_tuple(a->area, int(a->category), a->id) <
               std::make_tuple(b->area, int(b->category), b->id);
    });
    // A setting with no parameter or engine still gets a line, with an empty part in its place.
    for (const Languages::LanguageSetting* setting : settings) {
        // The engine text masks the app key and secret: a dump never holds them.
        lines << QString::number(setting->area) + QStringLiteral(" - ") +
                     Engines::categoryName(setting->category) + QStringLiteral(" : param: ") +
                     (setting->param ? paramLine(*setting->param) : QString()) + QLatin1Char(',') +
                     (setting->engine ? setting->engine->toString(true) : QString());
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void RunEnv::dumpLanguage() {
    // The guide is written in full on each call, replacing the earlier file.
    writeDump(QStringLiteral("语言配置.txt"), languageText());
}
