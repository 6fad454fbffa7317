#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace otatest {

/// A device's end of the firmware-update protocol: parses each 65-byte output report, keeps
/// the erased sectors and the written flash, and answers by command type. It misbehaves on
/// request: a wrong reply type for one command, or silence from some command on.
class OtaDeviceModel {
public:
    static constexpr uint32_t Base = 0x08010000;
    static constexpr uint32_t Version = 0x00010203;

    /// The command (counted from 0) whose reply carries a wrong type.
    int wrongTypeAt = -1;
    /// From this command on the device answers nothing.
    int silentFrom = -1;

    std::vector<QByteArray> reports;  ///< every 65-byte report received
    std::vector<uint32_t> erased;     ///< erase addresses, in order
    std::vector<uint32_t> writeAddrs; ///< data-command addresses, in order
    QByteArray flash;                 ///< bytes written, from the base address on
    bool reset = false;
    uint32_t resetLength = 0;
    uint32_t resetCrc = 0;

    /// The 64-byte reply to one report, empty when the device stays silent.
    QByteArray handle(const QByteArray& report) {
        const int index = int(reports.size());
        reports.push_back(report);
        if (report.size() != 65 || report[0] != 0)
            return {};
        const auto* p = reinterpret_cast<const uint8_t*>(report.constData()) + 1;
        const uint16_t cmd = qFromLittleEndian<quint16>(p);
        const uint32_t addr = qFromLittleEndian<quint32>(p + 3);
        uint32_t value = 0;
        switch (cmd) {
        case 0x0001:
            value = Base;
            break;
        case 0x0602:
            value = Version;
            break;
        case 0x0603:
            erased.push_back(addr);
            break;
        case 0x4005: {
            writeAddrs.push_back(addr);
            const uint32_t offset = addr - Base;
            const uint16_t len = qFromLittleEndian<quint16>(p + 7);
            if (flash.size() < int(offset + len))
                flash.resize(int(offset + len));
            std::memcpy(flash.data() + offset, p + 9, len);
            break;
        }
        case 0x0809:
            reset = true;
            resetLength = addr;
            resetCrc = qFromLittleEndian<quint32>(p + 7);
            flash.truncate(int(resetLength));
            break;
        default:
            return {};
        }
        if (silentFrom >= 0 && index >= silentFrom)
            return {};
        uint8_t type = uint8_t(cmd & 0xFF);
        if (index == wrongTypeAt)
            type = type == 5 ? 4 : 5;
        QByteArray answer(64, '\0');
        answer[1] = char(type);
        qToLittleEndian<quint32>(value, answer.data() + 4);
        return cmd == 0x0809 ? QByteArray() : answer;
    }

    /// Data commands that carried the address `addr`.
    int writesAt(uint32_t addr) const {
        int n = 0;
        for (uint32_t a : writeAddrs)
            n += a == addr;
        return n;
    }
};

/// Bytes 0, 1, 2, … (mod 251) so that a shifted or repeated chunk shows in the flash.
inline QByteArray patternImage(int size) {
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i % 251);
    return image;
}

} // namespace otatest
