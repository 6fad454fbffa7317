/*
 * Reads the key file named by the setting once, on the first text() or bytes() call, and keeps the
 * text in function-local statics. A later change to the setting or the file is not seen in the
 * same run.
 */
#include "config/GoogleCredential.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "util/DataRoot.h"

#include <QDir>
#include <QFile>

namespace {

const QString& credentialText() {
    static const QString text = GoogleCredential::readKeyFile(
        Configurations::get()
            ->appConfig.value(QStringLiteral("/Setting/GoogleCredentialFile"))
            .toString(),
        DataRoot::dataRoot());
    return text;
}

} // namespace

QString GoogleCredential::readKeyFile(const QString& path, const QString& dataRoot) {
    if (path.trimmed().isEmpty())
        return QString();
    // A relative path is joined to the data root: "keys/a.json" under "/data" gives
    // "/data/keys/a.json".
    const QString file = QDir::isAbsolutePath(path) ? path : QDir(dataRoot).filePath(path);
    QFile keyFile(file);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        // The path is no secret; the content is, and it is never written anywhere.
        QLOG_WARN() << "Google credential file cannot be read:" << file;
        return QString();
    }
    // trimmed drops surrounding whitespace such as a final newline.
    return QString::fromUtf8(keyFile.readAll()).trimmed();
}

QString GoogleCredential::text() {
    return credentialText();
}

const std::string& GoogleCredential::bytes() {
    static const std::string bytes = credentialText().toStdString();
    return bytes;
}
