#pragma once

#include "orm/data/BaseVO.h"

/// One hot word of the voice search, with its position in the user's list.
class HotwordVO : public BaseVO {
public:
    HotwordVO() = default;
    HotwordVO(const HotwordVO& other) = default;
    HotwordVO& operator=(const HotwordVO& other) = default;

    DataCore* clone() const override;
    const Reflection* reflection() const override;

    int index = -1;  ///< stored percent-encoded, so as a JSON string
    QString hotword; ///< stored percent-encoded
};
