/*
 * Gives keyword records a constructor, a copy operation and a field table for the reflection-based
 * mapping.
 */
#include "orm/vo/KeywordVO.h"

#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_int.h"
#include "orm/Meta_Field_qint64.h"
#include "orm/Reflection.h"

// The description parameter comes last although its member is declared second, so callers such as
// clone must pass the arguments in this parameter order.
KeywordVO::KeywordVO(int keywordType_, const QString& keyword_, const QString& content_,
                     const QString& keywordTypeDesc_)
    : keywordType(keywordType_), keywordTypeDesc(keywordTypeDesc_), keyword(keyword_),
      content(content_) {}

DataCore* KeywordVO::clone() const {
    auto* copy = new KeywordVO(keywordType, keyword, content, keywordTypeDesc);
    // The constructor takes no id, so it is copied separately; without this step a clone would
    // keep the default id.
    copy->id = id;
    return copy;
}

const Reflection* KeywordVO::reflection() const {
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("KeywordVO"));
        r.addField(new Meta_Field_qint64(&KeywordVO::id, QStringLiteral("id")));
        r.addField(new Meta_Field_int(&KeywordVO::keywordType, QStringLiteral("keywordType")));
        r.addField(new Meta_Field_QString(&KeywordVO::keywordTypeDesc,
                                          QStringLiteral("keywordTypeDesc"), true));
        r.addField(new Meta_Field_QString(&KeywordVO::keyword, QStringLiteral("keyword"), true));
        r.addField(new Meta_Field_QString(&KeywordVO::content, QStringLiteral("content"), true));
        return &r;
    }();
    return reflection;
}
