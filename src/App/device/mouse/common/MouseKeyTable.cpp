#include "device/mouse/common/MouseKeyTable.h"

#include "systems/KeyCodeTables.h"

#include <QStringList>

int MouseKeyTable::qtKey(int virtualKey) {
    return virtualKeyToQtFunctionKey.value(virtualKey, 0);
}

int MouseKeyTable::mKeyEntryCount(const QString& functions) {
    // Only the long-press section is indexed by the stored position; counting the short-press
    // entries too would step past its end.
    const QString longSection = functions.section(QLatin1Char(';'), 0, 0);
    if (longSection.isEmpty())
        return 0;
    return longSection.split(QLatin1Char(','), Qt::KeepEmptyParts).size();
}

int MouseKeyTable::steppedMKeyIndex(const QString& functions, int index, int key) {
    const int count = mKeyEntryCount(functions);
    if (count == 0)
        return -1;
    if (index < 0)
        return 0;
    if (key == kPreviousFunctionKey)
        return (index - 1 + count) % count;
    return (index + 1) % count;
}
