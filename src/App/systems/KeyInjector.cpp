#include "systems/KeyInjector.h"

#include "systems/XTestKeyInjector.h"

#include <QString>

KeyInjector::~KeyInjector() = default;

QVector<KeyInjector::KeyEvent> KeyInjector::characterEvents(const QString& text) {
    QVector<KeyEvent> events;
    for (const uint codePoint : text.toUcs4()) {
        events.append({0, true, char32_t(codePoint)});
        events.append({0, false, char32_t(codePoint)});
    }
    return events;
}

KeyInjector& KeyInjector::system() {
    static XTestKeyInjector injector;
    return injector;
}
