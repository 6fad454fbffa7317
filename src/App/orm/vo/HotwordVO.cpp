/*
 * Gives hot word records a copy operation and a field table for the reflection-based mapping.
 */
#include "orm/vo/HotwordVO.h"

#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_int.h"
#include "orm/Meta_Field_qint64.h"
#include "orm/Reflection.h"

DataCore* HotwordVO::clone() const {
    auto* copy = new HotwordVO;
    copy->id = id;
    copy->index = index;
    copy->hotword = hotword;
    return copy;
}

const Reflection* HotwordVO::reflection() const {
    // Built on the first call and shared by every instance; the fields are registered in the order
    // id, hotword, index.
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("HotwordVO"));
        r.addField(new Meta_Field_qint64(&HotwordVO::id, QStringLiteral("id")));
        r.addField(new Meta_Field_QString(&HotwordVO::hotword, QStringLiteral("hotword"), true));
        r.addField(new Meta_Field_int(&HotwordVO::index, QStringLiteral("index"), true));
        return &r;
    }();
    return reflection;
}
