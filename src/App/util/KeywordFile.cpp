/*
 * Loads the keyword list from a file under the application data folder. setPath must run before
 * load, and a file that does not open leaves the items unchanged.
 */
#include "util/KeywordFile.h"

#include "orm/data/DatacoreUtil.h"
#include "util/AppHelper.h"

#include <QFile>

void KeywordFile::setPath(const QString& relativePath)
{
    path = AppHelper::instance()->GetAppDataPath() + relativePath;
}

void KeywordFile::load()
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    DatacoreUtil::loadList(QString::fromUtf8(file.readAll()), items);
}
