#include "qui/zwidgets/ZDoubleValidator.h"

#include <QRegularExpression>

ZDoubleValidator::ZDoubleValidator(QObject* parent) : QDoubleValidator(parent) {}

ZDoubleValidator::~ZDoubleValidator() = default;

QValidator::State ZDoubleValidator::validate(QString& input, int& pos) const {
    if (input.isEmpty())
        return Intermediate;
    // A "0" or "0." just typed may still become a number, but only inside something that is
    // a number so far: "abc0" must not pass into a decimal field.
    static const QRegularExpression numberPrefix(QStringLiteral("^-?\\d*\\.?\\d*$"));
    if (numberPrefix.match(input).hasMatch()) {
        if (pos > 0 && pos <= input.size() && input.at(pos - 1) == QLatin1Char('0'))
            return Intermediate;
        if (pos >= 2 && pos <= input.size() && input.at(pos - 2) == QLatin1Char('0') &&
            input.at(pos - 1) == QLatin1Char('.'))
            return Intermediate;
    }
    if (input == QLatin1String("-") && bottom() < 0)
        return Intermediate;
    bool ok = false;
    const double value = input.toDouble(&ok);
    if (!ok)
        return Invalid;
    const int dot = input.indexOf(QLatin1Char('.'));
    if (dot > 0 && input.size() - dot - 1 > decimals())
        return Invalid;
    if (value < top() + 1e-6 && value > bottom() - 1e-6)
        return Acceptable;
    return Invalid;
}
