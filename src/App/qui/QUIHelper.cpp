// QUIHelper: the operations of the user interface's small chores, and the UI language lists
// with their texts. The class logs from this file, under its own source path.
#include "qui/QUIHelper.h"

#include "config/Configurations.h"
#include "config/language/AppLanguageList.h"
#include "logic/client/LanguageClient.h"
#include "orm/http/RawHttpInterceptor.h"
#include "qui/LanguageFiles.h"
#include "qui/QUIMessageBox.h"
#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"
#include "util/JsonFile.h"
#include "util/LogStat.h"

#include "JsonHelper.h"
#include "LangHelper.h"
#include "QsLog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>
#include <QTranslator>

#include <memory>

// The three lists share their index: type i uses the name at i and the colour at i, with five
// entries in each.
const QList<int> QUIHelper::messageTypes{0, 1, 2, 3, 4};
const QStringList QUIHelper::messageTypeNames{QStringLiteral("发送"), QStringLiteral("接收"),
                                              QStringLiteral("解析"), QStringLiteral("错误"),
                                              QStringLiteral("提示")};
const QList<QColor> QUIHelper::messageTypeColors{QColor(0x3B, 0xA3, 0x72), QColor(0xEE, 0x66, 0x68),
                                                 QColor(0x98, 0x61, 0xB4), QColor(0xFA, 0x83, 0x59),
                                                 QColor(0x22, 0xA3, 0xA9)};
QString QUIHelper::settingsFile = QStringLiteral("config.ini");
// All eight colours start with the same value. The colour-reading setStyle overloads only
// overwrite the strings their callers pass in.
QString QUIHelper::textColor = QStringLiteral("#F0F0F0");
QString QUIHelper::panelColor = QStringLiteral("#F0F0F0");
QString QUIHelper::borderColor = QStringLiteral("#F0F0F0");
QString QUIHelper::normalColorStart = QStringLiteral("#F0F0F0");
QString QUIHelper::normalColorEnd = QStringLiteral("#F0F0F0");
QString QUIHelper::darkColorStart = QStringLiteral("#F0F0F0");
QString QUIHelper::darkColorEnd = QStringLiteral("#F0F0F0");
QString QUIHelper::highColor = QStringLiteral("#F0F0F0");
QString QUIHelper::fontName = QStringLiteral("Microsoft Yahei");
QJsonArray QUIHelper::serverLanguages;
// Both are null until setTranslator runs. Each is parented to the application and deleted by
// setTranslator when it is replaced.
QTranslator* QUIHelper::s_translator = nullptr;
QTranslator* QUIHelper::s_qtTranslator = nullptr;

// With false nothing happens; a codec set by an earlier call stays in place.
void QUIHelper::setCode(bool enable) {
    if (enable)
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
}

void QUIHelper::setCompleter(QComboBox* box, const QStringList& items) {
    // Editable must come first, because QComboBox refuses a completer when it has no line edit.
    // The completer is parented to the box and goes with it.
    box->setEditable(true);
    auto* completer = new QCompleter(items, box);
    box->setCompleter(completer);
    completer->setFilterMode(Qt::MatchContains);
}

namespace {

// The stylesheet text of a file: its bytes up to the first NUL, as UTF-8. False when the file
// cannot be opened.
bool readStyleText(const QString& file, QString& text) {
    QFile qss(file);
    if (!qss.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = qss.readAll();
    // Bytes after the first NUL, such as padding, never reach the stylesheet parser. A file
    // without a NUL is used whole.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    text = QString::fromUtf8(bytes);
    return true;
}

void applyStyle(const QString& text, const QString& paletteColor) {
    // A null colour leaves the application palette untouched, as happens when no "QPalette" marker
    // was found.
    if (!paletteColor.isNull())
        QApplication::setPalette(QPalette(QColor(paletteColor)));
    qApp->setStyleSheet(text);
}

} // namespace

void QUIHelper::setStyle(const QString& file) {
    QString text;
    if (!readStyleText(file, text))
        return;
    QString color;
    const int at = text.indexOf(QLatin1String("QPalette"));
    // The colour is seven characters starting 20 characters after the marker. With "QPalette" at
    // index 100, it is characters 120 to 126, and that text is then read as a QColor name.
    if (at >= 0)
        color = text.mid(at + 20, 7);
    applyStyle(text, color);
}

void QUIHelper::readStyleColors(const QString& qss, QString& textColor, QString& panelColor,
                                QString& borderColor, QString& normalColorStart,
                                QString& normalColorEnd, QString& darkColorStart,
                                QString& darkColorEnd, QString& highColor) {
    // Each row binds a marker to its output reference, so one loop fills all eight. A missing
    // marker leaves that output as the caller passed it. Only the first occurrence counts, and the
    // value must follow the colon directly. For example, "TextColor:#112233" found at index 40
    // gives mid(50, 7), which is "#112233".
    const struct {
        const char* key;
        QString& out;
    } rows[] = {{"TextColor:", textColor},           {"PanelColor:", panelColor},
                {"BorderColor:", borderColor},       {"NormalColorStart:", normalColorStart},
                {"NormalColorEnd:", normalColorEnd}, {"DarkColorStart:", darkColorStart},
                {"DarkColorEnd:", darkColorEnd},     {"HighColor:", highColor}};
    for (const auto& row : rows) {
        const QLatin1String key(row.key);
        const int at = qss.indexOf(key);
        if (at >= 0)
            row.out = qss.mid(at + key.size(), 7);
    }
}

void QUIHelper::setStyle(const QString& file, QString& textColor, QString& panelColor,
                         QString& borderColor, QString& normalColorStart, QString& normalColorEnd,
                         QString& darkColorStart, QString& darkColorEnd, QString& highColor) {
    QString text;
    if (!readStyleText(file, text))
        return;
    readStyleColors(text, textColor, panelColor, borderColor, normalColorStart, normalColorEnd,
                    darkColorStart, darkColorEnd, highColor);
    // The palette follows panelColor after reading. When the file has no "PanelColor:", the
    // caller's incoming value is applied instead.
    applyStyle(text, panelColor);
}

void QUIHelper::setStyle(const QString& file, QString& paletteColor, QString& textColor) {
    QString text;
    if (!readStyleText(file, text))
        return;
    // No marker is searched for here. The two colours sit at fixed offsets from the start of the
    // file, so the file must be laid out to put them there.
    paletteColor = text.mid(20, 7);
    textColor = text.mid(49, 7);
    applyStyle(text, paletteColor);
}

void QUIHelper::setTranslator(const QString& code) {
    const QString path = QStringLiteral(":/resource/translations/%1.qm").arg(code);
    // A missing .qm returns before anything is removed, so both installed translators, the
    // application's and Qt's, stay as they were.
    if (!QFile::exists(path))
        return;
    if (s_translator) {
        QCoreApplication::removeTranslator(s_translator);
        delete s_translator;
    }
    // The old translator is removed and deleted first. When loading fails, the new one is kept but
    // not installed, and the next call removes and deletes it the same way.
    s_translator = new QTranslator(QCoreApplication::instance());
    if (s_translator->load(path))
        QCoreApplication::installTranslator(s_translator);

    // Qt's own texts follow: on this platform its file dialogs and standard buttons are Qt's
    // widgets, not the system's. Its files are named after the locale ("qtbase_zh_CN.qm");
    // English is the language of its texts and needs none.
    if (s_qtTranslator) {
        QCoreApplication::removeTranslator(s_qtTranslator);
        delete s_qtTranslator;
        s_qtTranslator = nullptr;
    }
    const QLocale locale(code);
    // English returns after the old Qt translator was removed, so Qt's texts fall back to their
    // built-in English. Switching from "zh_CN" to "en" drops qtbase_zh_CN.
    if (locale.language() == QLocale::English)
        return;
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // The unique_ptr frees a translator whose load failed; only a loaded one is kept in
    // s_qtTranslator.
    auto qt = std::make_unique<QTranslator>(QCoreApplication::instance());
    // This overload searches the folder for qtbase_ plus the locale's UI language names, trying
    // shorter forms such as qtbase_zh after qtbase_zh_CN.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        s_qtTranslator = qt.release();
        QCoreApplication::installTranslator(s_qtTranslator);
    } else {
        // Only the first 16 characters of the code are logged.
        QLOG_INFO() << "Qt has no translation for the UI language" << code.left(16) << "in"
                    << folder;
    }
}

namespace {

std::function<int(const QString&)>& questionAnswerer() {
    // Empty by default. Once set, it answers every question in place of the box, on any thread and
    // without logging.
    static std::function<int(const QString&)> answerer;
    return answerer;
}

bool onGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // False without an application, with a plain QCoreApplication that has no widgets, or on any
    // thread other than the application's.
    return app && qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

int runBox(const QString& text, int type) {
    // The parent is the main window only when it is a widget; otherwise the cast gives null and
    // the box has no parent.
    QUIMessageBox box(qobject_cast<QWidget*>(AppHelper::instance()->mainWindow()));
    box.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    box.setMessage(text, type, 0);
    // exec runs a nested event loop until the box closes and returns its result.
    return box.exec();
}

} // namespace

int QUIHelper::showMessageBox(const QString& text, int type) {
    QLOG_INFO() << "message box" << type << ":" << text;
    if (!onGuiThread()) {
        // Widgets live on the GUI thread only: the box goes there, and this caller does not
        // wait for the user.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && qobject_cast<QApplication*>(app)) {
            // Queuing to the application object runs the lambda on the application's thread. text
            // and type are captured by value, so the caller's strings may go away before it runs.
            // The box's result is discarded.
            QMetaObject::invokeMethod(
                app, [text, type] { runBox(text, type); }, Qt::QueuedConnection);
        } else {
            QLOG_WARN() << "message box without a widget application:" << text;
        }
        // Callers off the GUI thread always get 0, whether the box was queued or not shown at all.
        return 0;
    }
    return runBox(text, type);
}

int QUIHelper::showMessageBoxQuestion(const QString& text) {
    if (questionAnswerer())
        return questionAnswerer()(text);
    QLOG_INFO() << "question box:" << text;
    if (!onGuiThread()) {
        QLOG_WARN() << "question box asked off the GUI thread, answered No:" << text;
        // A question's answer cannot be delivered later, so it is refused here instead of being
        // queued as showMessageBox does.
        return QUIMessageBox::Refused;
    }
    return runBox(text, 1);
}

void QUIHelper::setQuestionAnswerer(std::function<int(const QString&)> answerer) {
    // Passing an empty function restores the real question box.
    questionAnswerer() = std::move(answerer);
}

int QUIHelper::showMessage(const QString& text, int kind, int boxType) {
    // Kinds 0 and 1 both show a plain box of boxType. Kind 2 asks a question and ignores boxType.
    // Any other kind shows nothing and returns 0.
    if (kind == 0 || kind == 1)
        return showMessageBox(text, boxType);
    if (kind == 2)
        return showMessageBoxQuestion(text);
    return 0;
}

bool QUIHelper::askYesNo(const QString& text) {
    const int answer =
        QMessageBox::question(nullptr, QStringLiteral("提示"), text,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    return answer == QMessageBox::Yes;
}

// The UI language lists: the list of application languages and their texts.

namespace {

// Computed once during static initialisation and always appended to the data root, as in
// dataRoot() + kListFile.
const QString kListFile = AppLanguageList::relativePath();

QString dataRoot() {
    return AppHelper::instance()->GetAppDataPath();
}

// The client of the language requests: empty base address, no authorisation.
LanguageClient* client() {
    return LanguageClient::instance();
}

} // namespace

QString QUIHelper::builtinAppLanguages() {
    return AppLanguageList::builtin();
}

bool QUIHelper::isSafeLanguageCode(const QString& code) {
    // Anchored at both ends, so the whole code must match, and "+" rejects an empty code. "zh-CN"
    // and "en_US" pass; "../en" and "zh CN" fail.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return safe.match(code).hasMatch();
}

void QUIHelper::requestAppLanguages() {
    QLOG_TRACE() << "QUIHelper::requestAppLanguages.";
    // The request is asynchronous: the reply handler runs later, and a failure is only logged.
    client()
        ->requestAppLanguageList()
        ->success([](const QString& body) { onAppLanguagesReply(body); })
        ->fail([](const QString& message, int code) {
            QLOG_ERROR_STAT("requestAppLanguageList error:" << message << ", code:" << code);
        });
}

void QUIHelper::onAppLanguagesReply(const QString& body) {
    const QJsonObject reply = Kestle::JsonHelper::Get()->Parse(body).object();
    if (!languagefiles::succeeded(reply)) {
        QLOG_ERROR_STAT(
            "requestAppLanguageList failed:" << reply.value(QLatin1String("resp_msg")).toString());
        return;
    }
    QLOG_TRACE() << "requestAppLanguageList success:" << body;
    // The server list is stored before any per-language download. appLanguagesJson therefore
    // reports it even when those downloads later fail.
    serverLanguages = reply.value(QLatin1String("datas")).toArray();

    const QJsonArray local = QJsonDocument::fromJson(readAppLanguages().toUtf8()).array();
    for (const QJsonValue& item : serverLanguages) {
        const QJsonObject record = item.toObject();
        const QString code = languagefiles::text(record, "languageCode");
        const QString name = languagefiles::text(record, "languageName");
        const QString md5 = languagefiles::text(record, "md5");
        const int at = languagefiles::indexOfCode(local, code);
        // A language is fetched when it is absent from the local list or its recorded md5 differs.
        // With server {fr, "b"}, a local {fr, "a"} triggers a request, while a local {fr, "b"} is
        // skipped.
        if (at >= 0 && languagefiles::text(local.at(at).toObject(), "md5") == md5) {
            QLOG_TRACE() << "lang " << code << " has the same md5:" << md5
                         << ". no need to request from server.";
            continue;
        }
        requestAppLanguage(code, name, md5);
    }
}

void QUIHelper::requestAppLanguage(const QString& code, const QString& name, const QString& md5) {
    // The code names the texts file: a backend value that is no safe file name is not used.
    if (!isSafeLanguageCode(code)) {
        QLOG_ERROR() << "refused UI language code, not a safe file name:" << code;
        return;
    }
    client()
        ->requestAppLanguage(code)
        ->success(
            [code, md5, name](const QString& body) { onAppLanguageReply(body, code, md5, name); })
        ->fail([](const QString& message, int errorCode) {
            QLOG_ERROR_STAT("requestLanguageList error:" << message << ", code:" << errorCode);
        });
}

QJsonObject QUIHelper::flattenTexts(const QJsonObject& groups, const char* logPrefix) {
    QJsonObject flat;
    // QJsonObject keeps its keys sorted: a key of several groups ends with the later group's.
    for (auto group = groups.constBegin(); group != groups.constEnd(); ++group) {
        QLOG_TRACE() << logPrefix << group.key();
        const QJsonObject entries = group.value().toObject();
        for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry)
            flat.insert(entry.key(), entry.value());
    }
    return flat;
}

void QUIHelper::onAppLanguageReply(const QString& body, const QString& code, const QString& md5,
                                   const QString& name) {
    QLOG_TRACE() << "requestAppLanguage return:" << body;
    const QJsonObject reply = Kestle::JsonHelper::Get()->Parse(body).object();
    if (!languagefiles::succeeded(reply)) {
        QLOG_ERROR_STAT(
            "requestAppLanguage failed:" << reply.value(QLatin1String("resp_msg")).toString());
        return;
    }
    const QJsonObject texts = flattenTexts(reply.value(QLatin1String("datas")).toObject());
    const QString folder = dataRoot() + QStringLiteral("/config/language/");
    AppHelper::mkpath(folder);
    // The md5 is recorded only after the texts file was written. Empty texts or a failed write
    // leave the old md5, so the next list reply requests the language again.
    if (!saveLanguageTexts(code, texts, folder + code + QStringLiteral(".json")))
        return;
    // The result is ignored here because recordLanguageMd5 logs its own failure.
    recordLanguageMd5(dataRoot(), kListFile, code, name, md5);
}

bool QUIHelper::recordLanguageMd5(const QString& root, const QString& relativePath,
                                  const QString& code, const QString& name, const QString& md5) {
    const QString path = root + relativePath;
    const auto failed = [&relativePath] {
        QLOG_ERROR_STAT("update local language file failed! open file " << relativePath
                                                                        << " failed!");
        return false;
    };
    QString content;
    QFile file(path);
    // With no list file, its folder is created and a new list holding just this one record is
    // written.
    if (!file.exists()) {
        AppHelper::mkpath(QFileInfo(path).path());
        content = languagefiles::oneRecordList(code, name, md5);
    } else {
        // An existing file that cannot be read fails without being rewritten, so its other records
        // are not overwritten.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return failed();
        QJsonArray list = Kestle::JsonHelper::Get()->Parse(file.readAll()).array();
        file.close();
        const int at = languagefiles::indexOfCode(list, code);
        // A known code only gets its md5 updated and keeps its stored name. An unknown code is
        // appended with all three fields.
        if (at >= 0) {
            QJsonObject record = list.at(at).toObject();
            record.insert(QStringLiteral("md5"), md5);
            list.replace(at, record);
        } else {
            QLOG_DEBUG() << "not found, new a record";
            list.append(QJsonObject{{QStringLiteral("languageCode"), code},
                                    {QStringLiteral("languageName"), name},
                                    {QStringLiteral("md5"), md5}});
        }
        // The whole list is rewritten, indented.
        content = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
    }
    if (!languagefiles::writeText(path, content))
        return failed();
    QLOG_TRACE() << "update local language file success!";
    return true;
}

bool QUIHelper::saveLanguageTexts(const QString& code, const QJsonObject& texts,
                                  const QString& path) {
    // An empty texts object writes nothing and returns false, and onAppLanguageReply then skips
    // the md5 record.
    if (texts.isEmpty())
        return false;
    const QString content = QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Indented));
    if (!languagefiles::writeText(path, content)) {
        QLOG_ERROR_STAT("Failed to open file " << path << " for writing.");
        return false;
    }
    QLOG_TRACE() << "File " << path << " written successfully.";
    // Reloading happens only for the configured language; texts for other languages just sit on
    // disk until chosen.
    if (code == Configurations::get()->appConfig.language)
        LangHelper::loadLangJson(dataRoot() + QStringLiteral("/config/language/"), code);
    return true;
}

QString QUIHelper::readJsonText(const QString& path) {
    return CloudConfigHelper::readJsonFile(path, false);
}

QString QUIHelper::readAppLanguages() {
    return AppLanguageList::read();
}

QString QUIHelper::appLanguagesJson() {
    // The order is: this run's server list, then the list file, then the built-in list. Before any
    // server reply and with an empty or unreadable file, the result is the built-in list.
    QString text =
        serverLanguages.isEmpty()
            ? readJsonText(dataRoot() + kListFile)
            : QString::fromUtf8(QJsonDocument(serverLanguages).toJson(QJsonDocument::Compact));
    return text.isEmpty() ? builtinAppLanguages() : text;
}

QString QUIHelper::appLanguageCodes() {
    const QString path = dataRoot() + kListFile;
    bool unreadable = false;
    const std::optional<QByteArray> bytes = JsonFile::readExisting(path, &unreadable);
    // An unreadable file is only logged; without bytes the result is empty.
    if (unreadable)
        QLOG_INFO() << JsonFile::OpenFailed << path;
    if (!bytes)
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (document.isNull() || !document.isArray()) {
        QLOG_INFO() << "Failed to parse JSON document, or Json is not array" << path;
        return QString();
    }
    QStringList codes;
    for (const QJsonValue& item : document.array()) {
        const QJsonObject entry = item.toObject();
        // Entries without "languageCode" are skipped, and the remaining codes keep the file's
        // order, as in "en,zh_CN".
        if (entry.contains(QLatin1String("languageCode")))
            codes << entry.value(QLatin1String("languageCode")).toString();
    }
    return codes.join(QLatin1Char(','));
}
