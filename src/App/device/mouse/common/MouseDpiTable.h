#pragma once

#include <QVector>

/// The DPI steps a mouse can report, one row per table code; built once, never changed.
class MouseDpiTable {
public:
    /// One step of a row: the code the mouse reports and the DPI it stands for.
    struct Step {
        int code;
        int dpi;
    };
    /// The step a reported code selects: its position in the row and its DPI.
    struct Selection {
        int index;
        int dpi;
    };

    static const MouseDpiTable& instance();

    int rowCount() const { return m_rows.size(); }
    /// The steps of a row; a row outside the table reads as empty.
    QVector<Step> row(int index) const;
    int stepCount(int index) const { return row(index).size(); }
    /// The row a status byte selects by its low four bits.
    QVector<Step> rowForCode(unsigned char code) const { return row(code & 0x0F); }

    /// The code of the row's first step of this DPI; 0xFF when the row has none.
    int codeForDpi(int dpi, int row) const;
    /// The step a reported code stands for: {index, DPI}. The first step whose code equals
    /// the byte or whose next step's code is greater; a byte above the row's last code is the
    /// last step; {-1, -1} for an empty row, {0, 0} when no step fits.
    Selection stepForCode(unsigned char code, int row) const;

    static constexpr int NoCode = 0xFF;

private:
    MouseDpiTable();
    QVector<QVector<Step>> m_rows;
};
