#pragma once

#include <QString>

/// The record of one audio recording as the backend keeps it.
class AudioRecordVO {
public:
    /// The kind of device the recording was made with, as the user reads it.
    QString productname;
};
