#pragma once

#include "orm/data/BaseVO.h"

#include <QJsonObject>
#include <QString>

/// The user account that the login returns and the user file keeps.
class UserVO : public BaseVO {
public:
    UserVO() = default;
    /// Copies the id and the texts; the copy starts new, without listeners.
    UserVO(const UserVO& other);
    explicit UserVO(const QJsonObject& object);
    /// Assigns every member, the state word and the listeners included.
    UserVO& operator=(const UserVO& other);
    ~UserVO() override = default;

    DataCore* clone() const override;
    const Reflection* reflection() const override;

    QString name;
    QString phone;
    QString address;
};
