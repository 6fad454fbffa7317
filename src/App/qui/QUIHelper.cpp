#include "qui/QUIHelper.h"

#include "qui/QUIMessageBox.h"
#include "util/AppHelper.h"

#include "QsLog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QTextCodec>
#include <QThread>
#include <QTranslator>

#include <memory>

const QList<int> QUIHelper::messageTypes{0, 1, 2, 3, 4};
const QStringList QUIHelper::messageTypeNames{QStringLiteral("发送"), QStringLiteral("接收"),
                                              QStringLiteral("解析"), QStringLiteral("错误"),
                                              QStringLiteral("提示")};
const QList<QColor> QUIHelper::messageTypeColors{QColor(0x3B, 0xA3, 0x72), QColor(0xEE, 0x66, 0x68),
                                                 QColor(0x98, 0x61, 0xB4), QColor(0xFA, 0x83, 0x59),
                                                 QColor(0x22, 0xA3, 0xA9)};
QString QUIHelper::settingsFile = QStringLiteral("config.ini");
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
QTranslator* QUIHelper::s_translator = nullptr;
QTranslator* QUIHelper::s_qtTranslator = nullptr;

void QUIHelper::setCode(bool enable) {
    if (enable)
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
}

void QUIHelper::setCompleter(QComboBox* box, const QStringList& items) {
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
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    text = QString::fromUtf8(bytes);
    return true;
}

void applyStyle(const QString& text, const QString& paletteColor) {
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
    if (at >= 0)
        color = text.mid(at + 20, 7);
    applyStyle(text, color);
}

void QUIHelper::readStyleColors(const QString& qss, QString& textColor, QString& panelColor,
                                QString& borderColor, QString& normalColorStart,
                                QString& normalColorEnd, QString& darkColorStart,
                                QString& darkColorEnd, QString& highColor) {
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
    applyStyle(text, panelColor);
}

void QUIHelper::setStyle(const QString& file, QString& paletteColor, QString& textColor) {
    QString text;
    if (!readStyleText(file, text))
        return;
    paletteColor = text.mid(20, 7);
    textColor = text.mid(49, 7);
    applyStyle(text, paletteColor);
}

void QUIHelper::setTranslator(const QString& code) {
    const QString path = QStringLiteral(":/resource/translations/%1.qm").arg(code);
    if (!QFile::exists(path))
        return;
    if (s_translator) {
        QCoreApplication::removeTranslator(s_translator);
        delete s_translator;
    }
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
    if (locale.language() == QLocale::English)
        return;
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto qt = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        s_qtTranslator = qt.release();
        QCoreApplication::installTranslator(s_qtTranslator);
    } else {
        QLOG_INFO() << "Qt has no translation for the UI language" << code.left(16) << "in"
                    << folder;
    }
}

namespace {

std::function<int(const QString&)>& questionAnswerer() {
    static std::function<int(const QString&)> answerer;
    return answerer;
}

bool onGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

int runBox(const QString& text, int type) {
    QUIMessageBox box(qobject_cast<QWidget*>(AppHelper::instance()->mainWindow()));
    box.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    box.setMessage(text, type, 0);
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
            QMetaObject::invokeMethod(
                app, [text, type] { runBox(text, type); }, Qt::QueuedConnection);
        } else {
            QLOG_WARN() << "message box without a widget application:" << text;
        }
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
        return QUIMessageBox::Refused;
    }
    return runBox(text, 1);
}

void QUIHelper::setQuestionAnswerer(std::function<int(const QString&)> answerer) {
    questionAnswerer() = std::move(answerer);
}

int QUIHelper::showMessage(const QString& text, int kind, int boxType) {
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
