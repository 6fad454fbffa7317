#include "QUIHelper.h"

#include "util/AppHelper.h"

#include "QsLog.h"

#include <QFile>

int QUIHelper::showMessageBox(const QString& text, int type) {
    QLOG_WARN() << "message box" << type << ":" << text;
    return 0;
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
