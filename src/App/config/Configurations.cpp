/*
 * Returns one function-local instance, built thread-safely on the first get().
 */
#include "config/Configurations.h"

Configurations* Configurations::get() {
    static Configurations configurations;
    return &configurations;
}
