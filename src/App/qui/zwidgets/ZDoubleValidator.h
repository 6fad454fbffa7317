#pragma once

#include <QDoubleValidator>

/// The decimal validator of the bound text box: lets unfinished numbers such as "1.0" stand
/// while they are typed and refuses numbers out of range or with too many decimals.
class ZDoubleValidator : public QDoubleValidator {
    Q_OBJECT
public:
    explicit ZDoubleValidator(QObject* parent = nullptr);
    ~ZDoubleValidator() override;

    State validate(QString& input, int& pos) const override;
};
