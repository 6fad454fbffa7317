/*
 * Maps each device operation to its raw report bytes through a fixed table, and picks the refresh
 * command a vendor and product need. A lookup scans the table for the first matching operation. It
 * returns an empty array for any operation not listed. The valued form appends one byte to the
 * looked-up bytes.
 */
#include "logic/common/DeviceCommands.h"

namespace {

struct Command {
    DeviceCommands::Operation operation;
    const char* hex;
};

// Report id first: 0A is the command report of pointers and mice; the gaming mouse and the
// update interface use report id 00.
constexpr Command kCommands[] = {
    {DeviceCommands::Refresh, "0a04a00000"},
    {DeviceCommands::RefreshCode66, "b52d000000000000"},
    {DeviceCommands::RefreshReportBA, "ba0a04a00000"},
    {DeviceCommands::GameRefresh, "0055aa01"},
    {DeviceCommands::Paste, "0a04a10119"},
    {DeviceCommands::GamePaste, "0a05a1011910"},
    {DeviceCommands::Enter, "0a04a10028"},
    {DeviceCommands::GameEnter, "0a05a1002803"},
    {DeviceCommands::Scale, "0a03c2"},
    {DeviceCommands::Edge, "0a03c4"},
    {DeviceCommands::Smooth, "0a03c3"},
    {DeviceCommands::FingerLeftSwing, "0a03c0"},
    {DeviceCommands::FingerRightSwing, "0a03c1"},
    {DeviceCommands::OsReport, "0a03c502"},
    {DeviceCommands::RequestStatus, "0a032700"},
    {DeviceCommands::WriteMode, "0a0324"},
    {DeviceCommands::ModeOn, "0a032401"},
    {DeviceCommands::ModeOff, "0a032400"},
    {DeviceCommands::GameInfo, "0055aa00"},
    {DeviceCommands::GameReset, "0055aa04"},
    {DeviceCommands::GameSettingsWrite, "0055aa02"},
    {DeviceCommands::FirmwareQuery, "000a000102"},
};

} // namespace

QByteArray DeviceCommands::bytes(Operation operation) {
    for (const Command& command : kCommands) {
        if (command.operation == operation)
            return QByteArray::fromHex(command.hex);
    }
    return QByteArray();
}

// Only the low byte of value is kept: 300 (0x12C) appends 0x2C; an unlisted operation yields just
// that one byte.
QByteArray DeviceCommands::bytes(Operation operation, int value) {
    QByteArray result = bytes(operation);
    result.append(char(value & 0xFF));
    return result;
}

bool DeviceCommands::isCode66(int vendorId, int productId) {
    return vendorId == 0x1EA7 && productId == 0x0066;
}

// Vendor 0x1EA7 product 0x0066 gets RefreshCode66, vendor 0x24AE product 0x4149 the BA report, and
// every other device the plain 0A refresh.
QByteArray DeviceCommands::refreshFor(int vendorId, int productId) {
    if (isCode66(vendorId, productId))
        return bytes(RefreshCode66);
    if (vendorId == 0x24AE && productId == 0x4149)
        return bytes(RefreshReportBA);
    return bytes(Refresh);
}
