#pragma once

class OsHelperWin;

/// Reaches the process's one OS helper.
class OsHelper {
public:
    /// Built on first use (safe against concurrent first calls), destroyed at exit.
    static OsHelperWin* instance();
};
