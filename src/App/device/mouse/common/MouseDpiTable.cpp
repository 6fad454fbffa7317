#include "device/mouse/common/MouseDpiTable.h"

MouseDpiTable::MouseDpiTable() {
    const QVector<Step> sixteenHundred = {{0, 600}, {1, 800}, {2, 1000}, {3, 1200}, {4, 1600}};
    m_rows = {
        {},
        sixteenHundred,
        {{21, 800}, {32, 1200}, {42, 1600}, {63, 2400}},
        sixteenHundred,
        {{0, 800}, {1, 1000}, {2, 1200}, {3, 1600}},
        {},
        {{14, 800}, {20, 1200}, {27, 1600}, {40, 2400}, {54, 3200}, {66, 4000}},
        {{16, 600}, {21, 800}, {26, 1000}, {32, 1200}, {42, 1600}, {48, 1800}, {63, 2400}},
        {},
        {{35, 800}, {70, 1600}, {104, 2400}, {127, 3000}},
        {{21, 800}, {42, 1600}, {63, 2400}, {84, 3200}, {131, 5000}},
        {{32, 1200}, {42, 1600}, {53, 2000}, {63, 2400}, {84, 3200}},
        {{16, 1600}, {20, 2000}, {24, 2400}, {32, 3200}, {40, 4000}},
    };
}

const MouseDpiTable& MouseDpiTable::instance() {
    static const MouseDpiTable table;
    return table;
}

QVector<MouseDpiTable::Step> MouseDpiTable::row(int index) const {
    // Codes 13 to 15 name no row; they read as a mouse without DPI steps.
    if (index < 0 || index >= m_rows.size())
        return {};
    return m_rows.at(index);
}

int MouseDpiTable::codeForDpi(int dpi, int rowIndex) const {
    for (const Step& step : row(rowIndex)) {
        if (step.dpi == dpi)
            return step.code;
    }
    return NoCode;
}

MouseDpiTable::Selection MouseDpiTable::stepForCode(unsigned char code, int rowIndex) const {
    const QVector<Step> steps = row(rowIndex);
    if (steps.isEmpty())
        return {-1, -1};
    const int byte = code;
    for (int i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        // The last step has no next code to compare with: a faster setting than the row
        // knows is still the fastest step, not none.
        const bool fits = steps.at(i).code == byte ||
                          (last ? byte > steps.at(i).code : steps.at(i + 1).code > byte);
        if (fits)
            return {i, steps.at(i).dpi};
    }
    return {0, 0};
}
