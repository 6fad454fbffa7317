#pragma once

#include "config/AppConfig.h"

/// Holder of the process's one settings record.
class Configurations {
public:
    /// The one instance, made on the first call.
    static Configurations* get();

    AppConfig appConfig;

private:
    Configurations() = default;
    Configurations(const Configurations&) = delete;
    Configurations& operator=(const Configurations&) = delete;
};
