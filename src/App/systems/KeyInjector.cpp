#include "systems/KeyInjector.h"

#include "systems/XTestKeyInjector.h"

KeyInjector::~KeyInjector() = default;

KeyInjector& KeyInjector::system() {
    static XTestKeyInjector injector;
    return injector;
}
