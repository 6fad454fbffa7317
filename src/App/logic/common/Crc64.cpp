/*
 * Extends the running CRC through liblzma, skipping zero or negative sizes.
 */
#include "logic/common/Crc64.h"

#include <lzma.h>

void Crc64::update(const char* data, qint64 size) {
    if (size > 0)
        crc = lzma_crc64(reinterpret_cast<const uint8_t*>(data), size_t(size), crc);
}
