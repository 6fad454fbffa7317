#pragma once

#include <QRect>

// The screen that holds the main window, as the main window writes it during its set-up and
// whenever its centre moves to another screen. Read on the GUI thread. Kept here, below the
// windows, so the sizing code reads them without the window code.

/// That screen's available geometry; null until the main window first writes it.
extern QRect screenAvailableRect;
/// That screen's logical DPI (X) × 100 / 96, truncated; 100 until first written.
extern int screenScalePercent;
