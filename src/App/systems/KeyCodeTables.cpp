/*
 * Builds three global key tables once, during static initialisation: Qt key or modifier to Windows
 * virtual key, virtual key back to Qt, and virtual key to Qt function key. Letters and digits map
 * to themselves in the first two tables. F1 to F12 appear only in the first and third tables, and
 * Control appears in all three.
 */
#include "systems/KeyCodeTables.h"

#include <Qt>

#include <initializer_list>
#include <utility>

namespace {

using Pairs = std::initializer_list<std::pair<int, int>>;

QHash<int, int> tableOf(Pairs pairs) {
    QHash<int, int> table;
    // A later pair replaces an earlier one of the same key.
    for (const auto& pair : pairs)
        table.insert(pair.first, pair.second);
    return table;
}

QHash<int, int> buildQtToVirtual() {
    // Enter and Return both give VK_RETURN, so the reverse table cannot tell them apart.
    QHash<int, int> table = tableOf({{int(Qt::ControlModifier), VK_CONTROL},
                                     {int(Qt::ShiftModifier), VK_SHIFT},
                                     {int(Qt::AltModifier), VK_MENU},
                                     {Qt::Key_Enter, VK_RETURN},
                                     {Qt::Key_Return, VK_RETURN},
                                     {Qt::Key_Tab, VK_TAB},
                                     {Qt::Key_CapsLock, VK_CAPITAL},
                                     {Qt::Key_Escape, VK_ESCAPE}});
    // Letters and digits share their codes between Qt and the virtual keys.
    for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
        table.insert(key, key);
    for (int key = Qt::Key_0; key <= Qt::Key_9; ++key)
        table.insert(key, key);
    // Relies on F1 to F12 having consecutive codes on both sides; for example, n = 2 maps
    // Qt::Key_F3 to VK_F1 + 2.
    for (int n = 0; n < 12; ++n)
        table.insert(Qt::Key_F1 + n, VK_F1 + n);
    return table;
}

QHash<int, int> buildVirtualToQt() {
    // Enter first, Return second: a virtual Return key reads as Qt's Return.
    QHash<int, int> table = tableOf({{VK_CONTROL, int(Qt::ControlModifier)},
                                     {VK_SHIFT, int(Qt::ShiftModifier)},
                                     {VK_MENU, int(Qt::AltModifier)},
                                     {VK_RETURN, Qt::Key_Enter},
                                     {VK_RETURN, Qt::Key_Return},
                                     {VK_TAB, Qt::Key_Tab},
                                     {VK_CAPITAL, Qt::Key_CapsLock},
                                     {VK_ESCAPE, Qt::Key_Escape}});
    for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
        table.insert(key, key);
    for (int key = Qt::Key_0; key <= Qt::Key_9; ++key)
        table.insert(key, key);
    return table;
}

QHash<int, int> buildVirtualToFunction() {
    // Holds the Control virtual key, read as Qt's Control modifier, next to F1 to F12.
    QHash<int, int> table{{VK_CONTROL, int(Qt::ControlModifier)}};
    for (int n = 0; n < 12; ++n)
        table.insert(VK_F1 + n, Qt::Key_F1 + n);
    return table;
}

} // namespace

// One definition for the whole program; readers include the header only.
const QHash<int, int> qtKeyToVirtualKey = buildQtToVirtual();
const QHash<int, int> virtualKeyToQtKey = buildVirtualToQt();
const QHash<int, int> virtualKeyToQtFunctionKey = buildVirtualToFunction();
