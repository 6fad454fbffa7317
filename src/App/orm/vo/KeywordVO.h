#pragma once

#include "orm/data/BaseVO.h"

/// One voice-search keyword: a spoken word and what it opens.
class KeywordVO : public BaseVO {
public:
    KeywordVO() = default;
    KeywordVO(int keywordType, const QString& keyword, const QString& content,
              const QString& keywordTypeDesc);
    KeywordVO(const KeywordVO& other) = default;
    KeywordVO& operator=(const KeywordVO& other) = default;

    DataCore* clone() const override;
    const Reflection* reflection() const override;

    int keywordType = 0;
    QString keywordTypeDesc; ///< stored percent-encoded
    QString keyword;         ///< stored percent-encoded
    QString content;         ///< stored percent-encoded
};
