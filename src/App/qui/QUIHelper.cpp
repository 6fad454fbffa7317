#include "QUIHelper.h"

#include "util/AppHelper.h"

#include "QsLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

int QUIHelper::showMessageBox(const QString& text, int type) {
    QLOG_WARN() << "message box" << type << ":" << text;
    return 0;
}

namespace {
std::function<int(const QString&)>& questionAnswerer() {
    static std::function<int(const QString&)> answerer;
    return answerer;
}
} // namespace

int QUIHelper::showMessageBoxQuestion(const QString& text) {
    if (questionAnswerer())
        return questionAnswerer()(text);
    QLOG_WARN() << "question box not built yet, answered No:" << text;
    return 65536;
}

void QUIHelper::setQuestionAnswerer(std::function<int(const QString&)> answerer) {
    questionAnswerer() = std::move(answerer);
}

QString QUIHelper::readAppLanguages() {
    QFile file(AppHelper::instance()->GetAppDataPath() +
               QStringLiteral("/config/language/app_languages.json"));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    if (text.trimmed().isEmpty()) {
        text = QStringLiteral("[{\"languageCode\":\"zh\",\"languageName\":\"简体中文\"},"
                              "{\"languageCode\":\"en\",\"languageName\":\"English\"}]");
    }
    return text;
}

void QUIHelper::setCode(bool enable) {
    if (enable)
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
}

QString QUIHelper::appLanguageCodes() {
    const QString path = AppHelper::instance()->GetAppDataPath() +
                         QStringLiteral("/config/language/app_languages.json");
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QLOG_INFO() << "Failed to open file:" << path;
        return QString();
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isNull() || !document.isArray()) {
        QLOG_INFO() << "Failed to parse JSON document, or Json is not array" << path;
        return QString();
    }
    QStringList codes;
    for (const QJsonValue& item : document.array()) {
        const QJsonObject entry = item.toObject();
        if (entry.contains(QLatin1String("languageCode")))
            codes << entry.value(QLatin1String("languageCode")).toString();
    }
    return codes.join(QLatin1Char(','));
}
