#pragma once

#include <cstdint>

/// Commands of the firmware-update protocol; the low byte of each command code is its value,
/// and a reply names the command it answers by this value in its byte 1.
enum cmd_type : uint8_t {
    cmd_get_baseaddr = 1,
    cmd_get_version = 2,
    cmd_erase_sector = 3,
    cmd_write_data = 5,
    cmd_reset_device = 9,
};

#pragma pack(push, 1)
/// One command as the device reads it: little-endian fields without padding, `len` of a data
/// command and `crc` of the reset command sharing offset 7.
struct OtaPacket {
    uint16_t cmd;
    uint8_t flag;
    uint32_t addr;
    union {
        struct {
            uint16_t len;
            uint8_t data[55];
        };
        uint32_t crc;
    };
};
#pragma pack(pop)

static_assert(sizeof(OtaPacket) == 64, "the command report carries 64 bytes behind the report id");
