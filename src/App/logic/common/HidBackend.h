#pragma once

#include <QString>

#include <cstddef>

struct hid_device_info;
typedef struct hid_device_ hid_device;

/// The one way to hidapi: discovery, listeners and firmware update call it, tests put a stand-in
/// in its place with `install`.
class HidBackend {
public:
    virtual ~HidBackend();

    /// Every interface with these ids (0 matches any); free it with `freeEnumeration`.
    virtual hid_device_info* enumerate(unsigned short vendorId, unsigned short productId) = 0;
    virtual void freeEnumeration(hid_device_info* list) = 0;
    /// Null when the interface cannot be opened.
    virtual hid_device* open(const char* path) = 0;
    /// After a failed open: whether the node exists but this user may not open it (no udev
    /// rule gave the seat user access).
    virtual bool openDenied(const char* path);
    /// The report length, 0 when none arrived within the timeout, negative on failure.
    virtual int read(hid_device* device, unsigned char* data, size_t length, int timeoutMs) = 0;
    /// The bytes written, -1 on failure; the first byte is the report id.
    virtual int write(hid_device* device, const unsigned char* data, size_t length) = 0;
    virtual void close(hid_device* device) = 0;
    /// The last error of the device, or of the library for a null device.
    virtual QString lastError(hid_device* device) = 0;
    virtual QString productString(hid_device* device) = 0;
    virtual QString serialString(hid_device* device) = 0;

    /// The installed stand-in, else the hidapi one (which initialises the library once).
    static HidBackend& current();
    /// Not owned; null returns to hidapi. Install before any listener runs.
    static void install(HidBackend* backend);
};
