/*
 * Pins a device context whose arrival was queued; a context gone meanwhile gives an empty pin and
 * one DEBUG line.
 */
#include "logic/businessLogic/DeviceArrival.h"

#include "QsLog.h"
#include "RunEnv.h"

ContextPin DeviceArrival::pin(DeviceContext* context) {
    ContextPin held = RunEnv::pin(context);
    if (!held)
        QLOG_DEBUG() << "addDevice: the device went away before it was added";
    return held;
}
