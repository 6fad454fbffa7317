/*
 * Wraps libsbc for the packet sources. It provides a header parser for frame length, plus open,
 * decode and close on a per-source state whose open flag gates every libsbc call.
 */
#include "logic/businessLogic/workflow/device/SbcDecoder.h"

namespace {
constexpr uint8_t kSbcSync = 0x9C;
}

// Example: 16 blocks, joint stereo, 8 subbands and bitpool 35 give bits = 8 + 16*35 = 568 and a
// length of 4 + 64/8 + 575/8 = 4 + 8 + 71 = 83 bytes.
int sbcFrameLength(const uint8_t* header, size_t size) {
    if (!header || size < 3 || header[0] != kSbcSync)
        return 0;
    static const int blockCounts[] = {4, 8, 12, 16};
    const int blocks = blockCounts[(header[1] >> 4) & 0x03];
    const int mode = (header[1] >> 2) & 0x03; // 0 mono, 1 dual channel, 2 stereo, 3 joint stereo
    const int subbands = (header[1] & 0x01) ? 8 : 4;
    const int channels = mode == 0 ? 1 : 2;
    const int bitpool = header[2];

    int bits;
    if (mode == 0 || mode == 1)
        bits = blocks * channels * bitpool;
    else
        bits = (mode == 3 ? subbands : 0) + blocks * bitpool;
    return 4 + (4 * subbands * channels) / 8 + (bits + 7) / 8;
}

int sbcDecoderOpen(SbcDecoderState& state, const uint8_t* frame, size_t size) {
    sbcDecoderClose(state);
    // If init fails, open stays false and every later decode reports an error.
    if (sbc_init(&state.sbc, 0) == 0) {
        state.sbc.endian = SBC_LE;
        state.open = true;
    }
    return sbcFrameLength(frame, size);
}

void msbcDecoderOpen(SbcDecoderState& state) {
    sbcDecoderClose(state);
    if (sbc_init_msbc(&state.sbc, 0) == 0) {
        state.sbc.endian = SBC_LE;
        state.open = true;
    }
}

bool sbcDecodeFrame(SbcDecoderState& state, const uint8_t* frame, size_t size, uint8_t* output,
                    size_t capacity, size_t* written) {
    size_t out = 0;
    const ssize_t used =
        state.open ? sbc_decode(&state.sbc, frame, size, output, capacity, &out) : -1;
    if (written)
        *written = used < 0 ? 0 : out;
    return used < 0;
}

void sbcDecoderClose(SbcDecoderState& state) {
    // sbc_finish runs only on an open state, so a second close makes no libsbc call.
    if (state.open)
        sbc_finish(&state.sbc);
    state.open = false;
}
