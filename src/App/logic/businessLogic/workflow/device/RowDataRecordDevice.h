#pragma once

#include "logic/businessLogic/workflow/device/IRecordDevice.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <memory>

struct SbcDecoderState;

/// Capture source of a device's own microphone: decodes the SBC or mSBC frames the device
/// listener passes on to 16 kHz mono PCM and delivers it in blocks of four frames.
class RowDataRecordDevice : public QObject, public IRecordDevice {
    Q_OBJECT
public:
    RowDataRecordDevice();
    ~RowDataRecordDevice() override;

    /// Discards pending SBC PCM; a partial mSBC block waits for more frames.
    void start() override;
    void stop() override;
    void setCallback(IRecordCallback* callback) override;

    /// PCM bytes of one decoded frame and of one delivered block, per format.
    static constexpr int kMsbcFrameBytes = 57;
    static constexpr int kMsbcPcmBytes = 240;
    static constexpr int kMsbcBlockBytes = 960;
    static constexpr int kSbcPcmBytes = 256;
    static constexpr int kSbcBlockBytes = 1024;

public slots:
    /// One message of the listener: a 57-byte mSBC frame, else an SBC frame (extra bytes after
    /// the frame are ignored). A message that holds no SBC frame is dropped with one warning per
    /// run; a frame the decoder refuses becomes silence, so the stream keeps its timing.
    void onSbcData(QByteArray msg);

private:
    void deliver();

    int m_frameLength = 0;
    uint8_t m_sbcBuffer[2048];
    int m_sbcFill = 0;
    uint8_t m_msbcBuffer[1920];
    int m_msbcFill = 0;
    IRecordCallback* m_callback = nullptr;
    std::unique_ptr<SbcDecoderState> m_sbc;
    std::unique_ptr<SbcDecoderState> m_msbc;
    bool m_warnedNonFrame = false;
};
