/*
 * Copies, assigns, clones and describes the user account. The copy constructor copies the base and
 * the three texts. Assignment instead takes the other object's state and listeners before copying
 * id and texts. The reflection table lists id, name, phone and address for field-by-field access.
 */
#include "logic/client/UserVO.h"

#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_qint64.h"
#include "orm/Reflection.h"

UserVO::UserVO(const UserVO& other)
    : BaseVO(other), name(other.name), phone(other.phone), address(other.address) {}

UserVO::UserVO(const QJsonObject& object) {
    fromJson(object);
}

UserVO& UserVO::operator=(const UserVO& other) {
    if (this == &other)
        return *this;
    // The self-check above matters because the state and listeners are taken from other before the
    // fields are copied.
    takeStateAndListeners(other);
    id = other.id;
    name = other.name;
    phone = other.phone;
    address = other.address;
    return *this;
}

DataCore* UserVO::clone() const {
    return new UserVO(*this);
}

const Reflection* UserVO::reflection() const {
    // Built once on the first call and shared by every UserVO; the Meta_Field objects are
    // allocated once and not deleted here.
    static const Reflection* const reflection = [] {
        static Reflection r(QStringLiteral("UserVO"));
        r.addField(new Meta_Field_qint64(&UserVO::id, QStringLiteral("id")));
        r.addField(new Meta_Field_QString(&UserVO::name, QStringLiteral("name")));
        r.addField(new Meta_Field_QString(&UserVO::phone, QStringLiteral("phone")));
        r.addField(new Meta_Field_QString(&UserVO::address, QStringLiteral("address")));
        return &r;
    }();
    return reflection;
}
