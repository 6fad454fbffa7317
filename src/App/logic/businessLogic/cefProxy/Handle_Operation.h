#pragma once

#include "Handle_OperationDetect.h"
#include "RestfulResult.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class DeviceContext;
struct DeviceTab;

/// The page queries that make the program act: dialogs, folders, recording options, device
/// search, updates and the device's page tabs. Registers them in its constructor; the health
/// checks live apart (Handle_OperationDetect).
class Handle_Operation {
public:
    using Params = QMap<QString, QVariant>;
    /// Opens a folder in the desktop's file manager; false when it could not be started.
    using FolderOpener = std::function<bool(const QString& folder)>;

    Handle_Operation();

    /// Replaces the folder opener (tests record); an empty function restores the desktop's.
    static void setFolderOpener(FolderOpener opener);

    static RestfulResult openDialog(Params* params);
    static RestfulResult oneKeyOpenFile(Params* params);
    static RestfulResult openPath(Params* params);
    static RestfulResult recordPath(Params* params);
    static RestfulResult setRecordPath(Params* params);
    static RestfulResult openRecordPath(Params* params);
    static RestfulResult shortcutKey(Params* params);
    static RestfulResult findFirmware(Params* params);
    static RestfulResult checkUpdate(Params* params);
    static RestfulResult aiPageList(Params* params);
    static RestfulResult setAiPageList(Params* params);
    /// Starts the office program unless it runs, then hands it the current device's code.
    static RestfulResult openSeltra(Params* params);
    static RestfulResult openSettings(Params* params);
    static RestfulResult setNeedRecord(Params* params);
    static RestfulResult getNeedRecord(Params* params);
    static RestfulResult refreshPage(Params* params);
    static RestfulResult btnSearchDevice(Params* params);
    static RestfulResult upgradeFirmware(Params* params);

    /// The device scans a fresh search starts, each on a worker of its own; tests replace them.
    struct DeviceScans {
        std::function<bool()> bluetoothAvailable;
        std::function<void()> bluetooth;
        std::function<void()> hid;
    };
    /// Parts left empty use the program's monitors.
    static void setDeviceScans(DeviceScans scans);
    /// The scans in use: those set, the program's monitors for the parts left empty.
    static DeviceScans deviceScans();
    /// Deletes each context once, after the main window let go of it and the current device
    /// no longer names it. The caller has taken them out of the run environment's maps.
    static void releaseDevices(const QList<DeviceContext*>& contexts);

    using DetectProbes = Handle_OperationDetect::DetectProbes;
    /// Replaces the probes; parts left empty use the machine's.
    static void setDetectProbes(DetectProbes probes) {
        Handle_OperationDetect::setDetectProbes(std::move(probes));
    }

    using StatusMap = Handle_OperationDetect::StatusMap;
    static bool checkMicrophone(int& category, int& code, StatusMap* items = nullptr) {
        return Handle_OperationDetect::checkMicrophone(category, code, items);
    }
    static bool checkNetwrok(int& category, int& code, StatusMap* items = nullptr) {
        return Handle_OperationDetect::checkNetwrok(category, code, items);
    }
    static bool checkAppServerNetwrok(int& category, int& code, StatusMap* items = nullptr) {
        return Handle_OperationDetect::checkAppServerNetwrok(category, code, items);
    }
    static bool checkTranferOmbryChatServerNetwrok(int& category, int& code,
                                                   StatusMap* items = nullptr) {
        return Handle_OperationDetect::checkTranferOmbryChatServerNetwrok(category, code, items);
    }
    static QString errorText(int code) { return Handle_OperationDetect::errorText(code); }
    static void collectStatusList(QJsonArray& list) {
        Handle_OperationDetect::collectStatusList(list);
    }
    static void appendStatusItem(QJsonArray& list, const QString& text, bool status) {
        Handle_OperationDetect::appendStatusItem(list, text, status);
    }

    /// The tabs a page shows: the product's tabs from the second on that the stored
    /// arrangement lacks, then the stored ones. A stored text for another model, or one that
    /// is no object with a non-empty "tabArr", counts as no arrangement.
    static QJsonArray mergeTabs(const std::vector<DeviceTab>& productTabs,
                                const QString& storedText, int model);
    /// The elements of `received` whose "url" is a product tab's; the rest are logged.
    static QJsonArray productTabsOnly(const QJsonArray& received,
                                      const std::vector<DeviceTab>& productTabs);

private:
    /// Opens an existing folder, or the folder of an existing file; the result for `request`.
    static RestfulResult openFolderOf(const QString& request, const QString& path);
    static void invokeOnMainWindow(const char* slot);
};
