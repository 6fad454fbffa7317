#pragma once

class ISpeakerCallback;

/// A capture source of what the computer plays, started and stopped by its chain's head node.
class ISpeakerDevice {
public:
    virtual ~ISpeakerDevice();
    virtual void start() = 0;
    virtual void stop() = 0;
    /// The receiver of the converted audio; not owned.
    virtual void setCallback(ISpeakerCallback* callback) = 0;
};
