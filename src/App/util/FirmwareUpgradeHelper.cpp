#include "util/FirmwareUpgradeHelper.h"

#include "QsLog.h"

FirmwareUpgradeHelper* FirmwareUpgradeHelper::instance() {
    static FirmwareUpgradeHelper* helper = new FirmwareUpgradeHelper;
    return helper;
}

// The question to the backend arrives with the cloud update client; until then the check is
// recorded in the log only.
void FirmwareUpgradeHelper::checkFirmware(int model, int version, int flag) {
    QLOG_INFO() << "check firmware ....... model : " << model << " version : " << version
                << " flag : " << flag;
}
