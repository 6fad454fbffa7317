#include "logic/businessLogic/workflow/chating/ChatInfo.h"

QJsonObject ChatInfo::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("role"), role);
    object.insert(QStringLiteral("time"), time);
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("tran"), tran);
    return object;
}
