/*
 * Sends every hidapi call through a replaceable backend: an installed object when one is stored,
 * otherwise a hidapi adapter built on first use. The adapter initialises the library in its
 * constructor and calls `hid_exit` when statics are destroyed. The installed pointer is atomic, so
 * `install` and `current` may run on different threads; the backend is not owned.
 */
#include "logic/common/HidBackend.h"

#include "QsLog.h"

#include <hidapi.h>

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

QString wide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

// hidapi over hidraw: a read and a write on one handle from two threads are safe there.
class HidapiBackend : public HidBackend {
public:
    HidapiBackend() {
        // A failed init is only logged; later calls still go to the library.
        if (hid_init() != 0) {
            QLOG_WARN() << "hid_init failed:" << wide(hid_error(nullptr));
        }
    }
    ~HidapiBackend() override { hid_exit(); }

    hid_device_info* enumerate(unsigned short vendorId, unsigned short productId) override {
        return hid_enumerate(vendorId, productId);
    }
    void freeEnumeration(hid_device_info* list) override { hid_free_enumeration(list); }
    hid_device* open(const char* path) override { return hid_open_path(path); }
    int read(hid_device* device, unsigned char* data, size_t length, int timeoutMs) override {
        return hid_read_timeout(device, data, length, timeoutMs);
    }
    int write(hid_device* device, const unsigned char* data, size_t length) override {
        return hid_write(device, data, length);
    }
    void close(hid_device* device) override { hid_close(device); }
    QString lastError(hid_device* device) override { return wide(hid_error(device)); }
    QString productString(hid_device* device) override {
        // The zeroed buffer is one longer than the length passed, so the text always ends in a
        // zero; a non-zero return gives an empty string.
        wchar_t text[256] = {};
        return hid_get_product_string(device, text, 255) == 0 ? wide(text) : QString();
    }
    QString serialString(hid_device* device) override {
        wchar_t text[256] = {};
        return hid_get_serial_number_string(device, text, 255) == 0 ? wide(text) : QString();
    }
};

std::atomic<HidBackend*>& installed() {
    static std::atomic<HidBackend*> backend{nullptr};
    return backend;
}

} // namespace

HidBackend::~HidBackend() = default;

// True only for a non-null path whose access check fails with EACCES; a missing node yields false,
// so the caller logs the generic open failure instead.
bool HidBackend::openDenied(const char* path) {
    return path && ::access(path, R_OK | W_OK) != 0 && errno == EACCES;
}

HidBackend& HidBackend::current() {
    // Loaded on every call, so installing null later returns to hidapi.
    if (HidBackend* backend = installed().load())
        return *backend;
    static HidapiBackend hidapi;
    return hidapi;
}

void HidBackend::install(HidBackend* backend) {
    installed().store(backend);
}
