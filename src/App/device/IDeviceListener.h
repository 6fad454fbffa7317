#pragma once

#include "device/ContextContainer.h"
#include "logic/common/HidHelper.h"

#include <QByteArray>
#include <QThread>

class DeviceHardwareInfo;

/// The thread that reads one device and writes its commands; the base recognises the device
/// from its identification reply and creates its logic.
class IDeviceListener : public QThread, public ContextContainer {
    Q_OBJECT
public:
    explicit IDeviceListener(DeviceContext* context, QObject* parent = nullptr);
    ~IDeviceListener() override;

    virtual void startListen() = 0;
    virtual void stopListen() = 0;
    /// Sends bytes to the device; the base drops them.
    virtual void write(QByteArray bytes);
    /// Asks the device to identify itself and report its status.
    virtual void refresh();
    virtual void paste();
    virtual void enter();
    virtual void scale(int value);
    virtual void edge(int value);
    virtual void smooth(int value);
    virtual void fingerLeftSwing(int value);
    virtual void fingerRightSwing(int value);
    virtual void osReport();
    virtual void requestStatus();
    virtual void writeMode(int mode);

    /// Recognises the device from a reply (null: match without a model code), creates its
    /// logic and announces it; false while no product fits or the report is no answer.
    bool matchDevice(const uchar* report, int length);
    /// The model code a report carries, by the protocol the device speaks.
    static int modelFromReply(DeviceHardwareInfo* info, const uchar* report, int length);
    /// Sets the hardware record's two serial numbers from bytes 10 to 15 of a report.
    void serialFromReply(const uchar* report, int length);

    /// Registers the types the listener signals carry across threads.
    static void registerMetaTypes();

signals:
    void newDevice(DeviceContext* context);
    void deleteDevice(DeviceContext* context);
    void notifyRowdata(QByteArray msg);
    void resetListener(DeviceContext* context);
    void statusCodeChanged(DeviceContext* context, StatusCodeType codeType);
    void notifyFirmware(int model, int version);

private:
    void serialFromPadded(QByteArray& bytes, int length);
    void startSystemListener();
};
