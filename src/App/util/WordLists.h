#pragma once

#include "orm/vo/HotwordVO.h"
#include "util/KeywordFile.h"

#include <QMutex>
#include <QString>
#include <QVector>

/// The voice search's three word lists (hot words, keywords, detected keywords) and their files.
/// The keyword lists carry locks of their own; readers of the hot words hold mutex.
class WordLists {
public:
    static WordLists* instance();

    /// Fills the lists from their files under "/config"; once, at start.
    void load();

    QVector<HotwordVO> hotwords;
    QString hotwordsPath;
    KeywordFile keywords;
    KeywordFile autoKeywords;
    QMutex mutex;

private:
    WordLists() = default;
    WordLists(const WordLists&) = delete;
    WordLists& operator=(const WordLists&) = delete;
};
