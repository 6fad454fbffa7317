#pragma once

#include <QtGlobal>

/// CRC-64/ECMA-182 in its reflected form (CRC-64/XZ, as liblzma computes it): the check the
/// storage service reports of every object it stores ("x-oss-hash-crc64ecma", in decimal).
/// Fed piece by piece, fast enough to run beside a transfer on the same thread.
class Crc64 {
public:
    void update(const char* data, qint64 size);
    quint64 value() const { return crc; }

private:
    quint64 crc = 0;
};
