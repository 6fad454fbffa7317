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

    static const MouseDpiTable& instance();

    int rowCount() const { return m_rows.size(); }
    /// The steps of a row; a row outside the table reads as empty.
    QVector<Step> row(int index) const;
    int stepCount(int index) const { return row(index).size(); }
    /// The row a status byte selects by its low four bits.
    QVector<Step> rowForCode(unsigned char code) const { return row(code & 0x0F); }

private:
    MouseDpiTable();
    QVector<QVector<Step>> m_rows;
};
