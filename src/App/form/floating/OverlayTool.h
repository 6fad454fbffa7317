#pragma once

/// The tools of the full-screen pointer overlay; `ToolNone` while none runs.
enum OverlayTool : int {
    ToolNone = -2,
    ToolSpotlight = 0,
    ToolMagnifier = 1,
    ToolCursor = 2,
};
