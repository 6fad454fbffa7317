#pragma once

#include <QJsonObject>
#include <QString>

class CefViewWidget;
class DeviceContext;
class FunctionImpl;
class IDeviceLogic;
class QObject;
class QTabWidget;
class QTimer;
class ZTabBar;

/// What the device pages use of the window they serve: its device tabs with their bar, its
/// panels and area timer, the device of the privacy step, and the window operations a device's
/// page calls on. The main window gives its own; a test gives a stand-in.
class DevicePageHost {
public:
    virtual ~DevicePageHost() = default;

    /// The window as the object a device's dispatcher reports to; the pages' delayed calls and
    /// replies end with it.
    virtual QObject* windowObject() = 0;
    /// Builds the widgets when they are not there yet; the page steps need them.
    virtual void ensureWidgets() = 0;
    virtual bool widgetsBuilt() const = 0;

    /// The device pages and their tab bar; null until the widgets are built.
    virtual QTabWidget* webTabWidget() const = 0;
    virtual ZTabBar* tabBar() const = 0;
    /// The page view of a tab; null out of range or when the page is no page view.
    virtual CefViewWidget* webViewAt(int index) const = 0;
    /// Builds the tab row of the device after any tabs already there.
    virtual void addTabs(DeviceContext* context) = 0;
    /// Takes every tab out of the row, with its entries.
    virtual void removeAllTabs() = 0;
    /// The cloud's recommended tabs for the current device.
    virtual void addRecommendTabs(const QJsonObject& reply) = 0;
    /// Shows tab `index` and, with an address, loads that page path into it.
    virtual int changeViewUrl(int index, const QString& url, const QString& tabTitle) = 0;
    virtual void showNoDevicePage() = 0;
    /// The add button of the tab bar.
    virtual void setAddButtonVisible(bool visible) = 0;
    /// The product's brand in the top-left panel.
    virtual void showBrand(const QString& image, const QString& text, const QString& colour,
                           const QString& textColour) = 0;

    /// The area check timer; null when the window has none.
    virtual QTimer* areaTimer() const = 0;
    virtual void updateAreaLanguage() = 0;

    /// The device the privacy page answers for.
    virtual DeviceContext* privacyContext() const = 0;
    virtual void setPrivacyContext(DeviceContext* context) = 0;
    virtual void openPrivacy() = 0;

    /// A device that leaves is taken out of the kept page windows, which outlive it.
    virtual void releasePageWindows(DeviceContext* context) = 0;
    /// The mouse gestures reach the dispatcher of a mouse device.
    virtual void activateMouseEvent(FunctionImpl* dispatcher) = 0;
    /// The window follows the status changes of the device's logic (once however often asked).
    virtual void connectDeviceStatus(IDeviceLogic* logic) = 0;
    /// The window stops following the device's logic; with `listener`, also its listener's
    /// arrivals, removals and status codes.
    virtual void disconnectDevice(DeviceContext* context, bool listener) = 0;
    /// A device scan, as the scan button starts it.
    virtual void scanDevices() = 0;
};
