#pragma once

#include <sbc/sbc.h>

#include <cstddef>
#include <cstdint>

/// The libsbc state of one decoder. SBC synthesis carries state from frame to frame, so each
/// packet source keeps its own: a shared one would mix the audio of two devices.
struct SbcDecoderState {
    sbc_t sbc{};
    bool open = false;
};

/// Byte length of the SBC frame whose header starts `header` (A2DP frame-length rule); 0 when
/// the bytes are no SBC header (fewer than 3 bytes or no sync byte 0x9C).
int sbcFrameLength(const uint8_t* header, size_t size);

/// (Re)initialises the state as a plain SBC decoder and returns the given frame's length.
int sbcDecoderOpen(SbcDecoderState& state, const uint8_t* frame, size_t size);
/// (Re)initialises the state as an mSBC decoder.
void msbcDecoderOpen(SbcDecoderState& state);

/// Decodes one frame into `output`; true when the decoder reports an error. `written` receives
/// the PCM byte count (0 on error).
bool sbcDecodeFrame(SbcDecoderState& state, const uint8_t* frame, size_t size, uint8_t* output,
                    size_t capacity, size_t* written);

/// Releases the state's libsbc buffers; a closed state may be opened again.
void sbcDecoderClose(SbcDecoderState& state);
