#pragma once

#include "NotifyData.h"

/// A value object: a data object with the 64-bit identifier that the backend gives it.
class BaseVO : public NotifyData {
public:
    BaseVO() = default;
    BaseVO(const BaseVO& other) = default;
    BaseVO& operator=(const BaseVO& other) = default;

    DataCore* clone() const override;
    const Reflection* reflection() const override;
    QString entityType() const override;

    qint64 id = 0;
};
