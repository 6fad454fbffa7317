#pragma once

#include "device/DeviceTab.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

class DeviceContext;
class QCefSetting;
class QScreen;
class WebviewWidget;
class ZTabBar;
class ZTabWidget;

/// The main window's tab strip: the no-device, debug, device and recommended tabs over the
/// pages widget and its bar, the tab settings a mouse keeps, and what a click or a new current
/// tab does. Its pages come from a page factory, so it runs without the window's browser.
class TabStrip {
public:
    /// What the strip asks of the window it serves.
    struct Hooks {
        /// The page factory: a page view for a tab at the address, not yet in the strip.
        std::function<WebviewWidget*(const QString& address, const QCefSetting& setting,
                                     const DeviceTab& tab)>
            makePage;
        /// Wires a page `makePage` made to the page bridge and its load end; once the tab's
        /// lines are logged.
        std::function<void(WebviewWidget* view, DeviceContext* context)> wirePage;
        /// Fits the window to the screen, 500 ms after a device's row was built.
        std::function<void(QScreen* screen)> fitScreen;
    };

    /// The words of /Debug/EnableDebugUI that turn the debug mode and the development mode on.
    static constexpr const char* DebugModeWord = "pelorin-debug";
    static constexpr const char* DevelopmentWord = "pelorin-dev";

    /// The count and the multi-code views are the window's own members, which the strip
    /// keeps up to date; `owner` bounds the strip's delayed calls.
    TabStrip(Hooks hooks, QObject* owner, int& tabCount, QVector<WebviewWidget*>& multiCodeViews);

    /// The address a page view loads for a page path ("a,b": home and abroad alternatives):
    /// web addresses unchanged, else a page of the local web server or a file under the data
    /// root, from the product's own folder when it has one. Empty for an empty path and for a
    /// path that would leave its root (logged).
    static QString pageUrl(DeviceContext* context, const QString& path);
    /// The debug tabs a /Debug/EnableDebugUI text asks for, in the order they are added (each
    /// goes in front of the others). A tab whose server address is not configured has an empty
    /// url; one line says so.
    static QVector<DeviceTab> debugTabs(const QString& enableDebugUI, const QString& appServer);
    /// The text of a saved (or recommended) tab: a known "<key>_H5" code gives the key's text;
    /// for saved tabs a known code itself does too.
    static void applyTabName(DeviceTab& tab, bool savedTab);

    /// The pages widget, once the window has built it; until then no tab is made.
    void setPages(ZTabWidget* pages);
    ZTabBar* tabBar() const;
    /// The page view of the tab, when it is a device-tab view.
    WebviewWidget* viewAt(int index) const;

    /// The debug tabs the settings ask for.
    void addDebugTabs();
    /// The no-device tab in front of the others, shown.
    void showNoDevicePage();
    /// Builds the tab row of the device after any tabs already there.
    void addTabs(DeviceContext* context);
    /// One tab at the index; false, and nothing made, for a tab without url.
    bool addWebTab(DeviceContext* context, int index, DeviceTab tab, int tabType);
    /// The cloud's recommended tabs for the current device, saved among its tab settings.
    void addRecommendTabs(const QJsonObject& reply);
    QVector<DeviceTab> readTabSettings(DeviceContext* context) const;
    void saveTabSettings(DeviceContext* context, const QVector<DeviceTab>& tabs);
    /// Takes every tab out of the row, with its entries, and deletes its view later.
    void removeAllTabs();
    /// Builds the current device's row again; `overlay`, when there is one, is hidden first.
    void reload(QWidget* overlay);

    /// The pages follow the strip's current tab.
    void showTab(int index);
    /// A click on the current tab sends a page that asks for it back to its start address.
    void click(int index);

private:
    Hooks m_hooks;
    QObject* m_owner;
    int& m_tabCount;
    QVector<WebviewWidget*>& m_multiCodeViews;
    QPointer<ZTabWidget> m_pages;
};

/// The tab strip's event filter: a press on a tab whose record opens outside (action "1")
/// opens its web address in the browser and is consumed; everything else passes.
class TabFilter : public QObject {
public:
    explicit TabFilter(const TabStrip& strip) : m_strip(strip) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TabStrip& m_strip;
};
