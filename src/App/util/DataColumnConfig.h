#pragma once

#include <QString>

/// One column of a table view, as a UI table layout file describes it.
struct DataColumnConfig {
    QString fieldName;
    QString fieldDisplayName;
    QString validation;
    /// Name of the group the column was read from.
    QString name;
    bool edited = false;
    int width = 0;
};
