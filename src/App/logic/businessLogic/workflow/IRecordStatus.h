#pragma once

/// Listener of the volume of each chunk a capture source delivers.
class IRecordStatus {
public:
    virtual ~IRecordStatus();
    /// The level of the chunk just captured (`MediaHelper::pcmLevelDb`), on the capture thread.
    virtual void recordingVol(int db) = 0;
};
