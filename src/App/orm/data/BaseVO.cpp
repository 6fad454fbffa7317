/*
 * Gives BaseVO its single reflected field, id, and a clone that copies only the id.
 */
#include "BaseVO.h"

#include "orm/Meta_Field_qint64.h"
#include "orm/Reflection.h"

DataCore* BaseVO::clone() const {
    auto* copy = new BaseVO;
    copy->id = id;
    return copy;
}

const Reflection* BaseVO::reflection() const {
    // Built once on the first call, with thread-safe static initialisation, and kept until program
    // exit; every BaseVO shares it.
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("BaseVO"));
        r.addField(new Meta_Field_qint64(&BaseVO::id, QStringLiteral("id")));
        return &r;
    }();
    return reflection;
}

QString BaseVO::entityType() const {
    return QStringLiteral("Base");
}
