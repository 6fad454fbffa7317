#include "util/WordLists.h"

#include "orm/data/DatacoreUtil.h"
#include "util/AppHelper.h"

#include <QMutexLocker>

WordLists* WordLists::instance() {
    static WordLists lists;
    return &lists;
}

void WordLists::load() {
    QMutexLocker lock(&mutex);
    // A class-tag mismatch in one file keeps what was read before it; the next file still loads.
    hotwordsPath =
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/hotwords.json");
    QString text;
    if (DatacoreUtil::readListFile(hotwordsPath, text))
        DatacoreUtil::loadList(text, hotwords);
    keywords.setPath(QStringLiteral("/config/keywords.json"));
    keywords.load();
    autoKeywords.setPath(QStringLiteral("/config/autokeywords.json"));
    autoKeywords.load();
}
