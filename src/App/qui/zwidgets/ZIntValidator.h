#pragma once

#include <QIntValidator>

/// The integer validator of the bound text box: also refuses a leading "00".
class ZIntValidator : public QIntValidator {
    Q_OBJECT
public:
    explicit ZIntValidator(QObject* parent = nullptr);
    ~ZIntValidator() override;

    State validate(QString& input, int& pos) const override;
};
