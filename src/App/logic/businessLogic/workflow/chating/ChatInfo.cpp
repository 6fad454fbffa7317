#include "logic/businessLogic/workflow/chating/ChatInfo.h"

#include "util/AppHelper.h"

QJsonObject ChatInfo::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("role"), role);
    object.insert(QStringLiteral("time"), time);
    // Engine texts may hold a lone surrogate, which the JSON writer would keep as "\udXXX".
    object.insert(QStringLiteral("text"), AppHelper::validUnicode(text));
    object.insert(QStringLiteral("tran"), AppHelper::validUnicode(tran));
    return object;
}
