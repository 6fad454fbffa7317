#include "QUIHelper.h"

#include "util/AppHelper.h"

#include "QsLog.h"

#include <QFile>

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
