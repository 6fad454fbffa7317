#include "util/WordLists.h"

#include "orm/data/DatacoreUtil.h"
#include "util/AppHelper.h"

#include <QFile>
#include <QMutexLocker>

WordLists* WordLists::instance()
{
    static WordLists lists;
    return &lists;
}

void WordLists::load()
{
    QMutexLocker lock(&mutex);
    // A class-tag mismatch in one file keeps what was read before it; the next file still loads.
    hotwordsPath =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/hotwords.json");
    QFile file(hotwordsPath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DatacoreUtil::loadList(QString::fromUtf8(file.readAll()), hotwords);
        file.close();
    }
    keywords.setPath(QStringLiteral("/config/keywords.json"));
    keywords.load();
    autoKeywords.setPath(QStringLiteral("/config/autokeywords.json"));
    autoKeywords.load();
}
