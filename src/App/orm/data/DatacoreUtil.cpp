#include "DatacoreUtil.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "util/JsonHelper.h"
#include "util/Notices.h"
#include "util/OwnFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

QJsonDocument DatacoreUtil::parse(const QString& text) {
    return JsonHelper::Parse(text, false);
}

bool DatacoreUtil::readListFile(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray content = file.readAll();
    if (content.trimmed().isEmpty())
        return false;
    // Text that is JSON of another shape holds no list to lose; text that is no JSON at all
    // may be a list the user edited by hand and broke.
    const QJsonDocument document = parse(QString::fromUtf8(content));
    if (document.isNull()) {
        OwnFiles::noteBroken(path, QStringLiteral("no JSON text"));
        return false;
    }
    text = QString::fromUtf8(content);
    return true;
}

bool DatacoreUtil::writeFile(const QByteArray& text, const QString& path, bool logFailure) {
    // A file that failed to parse still holds what the user entered: it is kept, not replaced.
    if (!OwnFiles::keepBeforeWrite(path))
        return true;
    // Written aside and renamed over the old file: a failed write keeps the old list whole.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok)
        ok = file.write(text) == text.size();
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (ok)
        return false;

    if (logFailure) {
        QLOG_ERROR() << QStringLiteral("Failed to create or write file:") + path
                     << file.errorString();
    }
    notices::toast(
        2,
        LangHelper::getUIString(
            QStringLiteral("cjhxrwjsb"),
            QStringLiteral("创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!")),
        2000);
    return true;
}

QString DatacoreUtil::typeMismatchText(const QString& actual, const QString& expected) {
    return QCoreApplication::translate("DatacoreUtil", "导入数据的实际类型为%1, 和预期类型%2不匹配")
        .arg(actual, expected);
}

void DatacoreUtil::reportTypeMismatch(const QString& actual, const QString& expected) {
    const QString text = typeMismatchText(actual, expected);
    QLOG_WARN() << text;
    // Lists load on worker threads too: the box belongs to the GUI thread, and the load does
    // not wait for the user.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        notices::message(text, 0);
        return;
    }
    QMetaObject::invokeMethod(
        app, [text] { notices::message(text, 0); }, Qt::QueuedConnection);
}

QString DatacoreUtil::sortKey(const DataCore* item, const QString& fieldName) {
    QVariant v;
    if (!item->getValue(fieldName, v))
        return QString();
    return v.toString().toLower();
}

bool DatacoreUtil::lessForSort(const QString& a, const QString& b) {
    const bool aDefault = a.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
    const bool bDefault = b.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
    if (aDefault || bDefault)
        return aDefault && !bDefault;
    return a < b;
}
