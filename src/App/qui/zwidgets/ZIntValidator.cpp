/*
 * Rejects a leading 00 typed with the cursor right after it, and leaves every other input to the
 * standard integer check.
 */
#include "qui/zwidgets/ZIntValidator.h"

ZIntValidator::ZIntValidator(QObject* parent) : QIntValidator(parent) {}

ZIntValidator::~ZIntValidator() = default;

QValidator::State ZIntValidator::validate(QString& input, int& pos) const {
    if (pos == 2 && input == QLatin1String("00"))
        return Invalid;
    return QIntValidator::validate(input, pos);
}
