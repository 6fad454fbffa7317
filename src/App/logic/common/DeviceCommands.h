#pragma once

#include <QByteArray>

/// The command reports every listener writes (HID, gaming mouse, Bluetooth LE), in one table.
class DeviceCommands {
public:
    enum Operation {
        Refresh,         ///< identification request
        RefreshCode66,   ///< identification request of the 1EA7/0066 device
        RefreshReportBA, ///< identification request of the 24AE/4149 device, report id BA
        GameRefresh,     ///< gaming mouse: settings request
        Paste,
        GamePaste,
        Enter,
        GameEnter,
        Scale,            ///< + value
        Edge,             ///< + value
        Smooth,           ///< + value
        FingerLeftSwing,  ///< + value
        FingerRightSwing, ///< + value
        OsReport,
        RequestStatus,
        WriteMode, ///< + value
        ModeOn,
        ModeOff,
        GameInfo, ///< gaming mouse: information request
        GameReset,
        GameSettingsWrite, ///< followed by the settings block
        FirmwareQuery,     ///< on the update interface
    };

    /// The command's bytes; an operation marked "+ value" gets no value byte here.
    static QByteArray bytes(Operation operation);
    /// The command's bytes followed by the low 8 bits of the value.
    static QByteArray bytes(Operation operation, int value);
    /// The identification request this HID device understands.
    static QByteArray refreshFor(int vendorId, int productId);
    /// True for the 1EA7/0066 device, which needs a second request and reports its id.
    static bool isCode66(int vendorId, int productId);
};
