#pragma once

#include "RestfulResult.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

/// The settings queries of the current device: its settings record (Handle_DeviceSetting.cpp)
/// and the smart mouse's settings (Handle_DeviceMouse.cpp). Handle_Device registers them; named
/// after it, since every log line of the device queries starts with its source path.
namespace Handle_DeviceSettings {

using Params = QMap<QString, QVariant>;

/// Reads, defaults and writes the record on the GUI thread, which uses the same record.
RestfulResult deviceSetting(const Params* params);
/// Runs on the GUI thread: it starts word capture and shows or hides the subtitles.
RestfulResult setDeviceSetting(const Params* params);
/// The microphone a device without one gets: among the names in case-insensitive sorted
/// order, the last holding "Vantry" (case ignored), and for a raw-data device "RawData"
/// whenever any name is listed; empty when nothing fits.
QString defaultMicrophone(const QStringList& inputNames, bool rawData);
/// The value with "#" put in front when it does not start with one.
QString withColourPrefix(const QString& value);

/// The answer of the settings queries without a current device: the error line (with its
/// statistics event when asked) and code 1 with the no-device text.
void answerNoSettingsDevice(RestfulResult& result, bool statistics);

RestfulResult mouseDpiConfig(const Params* params);
RestfulResult mouseHardwareSetting(const Params* params);
RestfulResult mouseSetHardwareSetting(const Params* params);
/// Stores "mKey_functions" on the GUI thread, which uses the same settings record.
RestfulResult mouseSetFunctions(const Params* params);

/// A page parameter as a switch: false for "", "0" and "false" (any case), else true.
bool boolParameter(const QVariant& value);
/// A page parameter as a decimal number; 0 when it is none.
int numberParameter(const QVariant& value);

} // namespace Handle_DeviceSettings
