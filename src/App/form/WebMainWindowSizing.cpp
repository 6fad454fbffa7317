// The main window's fit to its screen: tab strip height, stylesheet, logo and fonts, the
// hand-made maximise and restore, and bringing the window to the front.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/CurrentScreen.h"
#include "form/panel/WebWinTopLeftPanel.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "qui/ExTabBar.h"
#include "qui/QUIHelper.h"
#include "qui/ZTabBar.h"
#include "qui/ZTabWidget.h"
#include "util/iconhelper.h"
#include "util/screen_scaler.h"

#include "ui_WebMainWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

// Icon-font characters for the maximise button: the first is set when the window returns to its
// normal size, the second when it fills the screen.
const QChar MaximiseGlyph(0xE64C);
const QChar RestoreGlyph(0xE600);

} // namespace

void WebMainWindow::buildUiSizeFactors() {
    m_sizing.buildSizeFactors();
}

// Fits the UI to the screen in this order: scale factors, stylesheet, tab strip height, tab bar
// factors and logo size. The pages are rezoomed only when the sizing's setScreen returns true for
// the new ratio and available width.
void WebMainWindow::InitSceenUiSize(QScreen* screen) {
    if (!screen || !ui)
        return;
    const double ratio = screen->devicePixelRatio();
    // The window's screen as the base window knows it; before its first move the given one.
    QScreen* windowScreen = currentScreen() ? currentScreen() : screen;
    if (m_sizing.setScreen(ratio, windowScreen->availableSize().width()))
        zoom(ratio);
    const double uiScaleFactor = m_sizing.uiScaleFactor();
    const double scaleFactor = m_sizing.scaleFactor();

    const QString css = m_sizing.styleSheet();
    QUIHelper::setStyle(css);
    QLOG_TRACE() << "[页面加载] css path : " << css << uiScaleFactor;

    const int barHeight = m_sizing.barHeight();
    ui->barWidget->setFixedHeight(barHeight);
    QLOG_DEBUG() << "InitSceenUiSize : "
                 << "m_screen.size=" << windowScreen->size() << "scaleFactor:" << scaleFactor
                 << " ,uiScaleFactor:" << uiScaleFactor
                 << " ,m_barWidgetHeight:" << m_sizing.barBaseHeight()
                 << " ,ui->barWidget->setFixedHeight=" << barHeight;

    if (ZTabBar* bar = zTabBar()) {
        bar->setUiScaleFactor(uiScaleFactor);
        bar->setScaleFactor(scaleFactor);
        QLOG_TRACE() << "tabBar uiScaleFactor : " << uiScaleFactor
                     << " ,scaleFactor=" << scaleFactor;
    }
    QLOG_TRACE() << "[页面加载] setButtonIcons - " << uiScaleFactor << "," << screenScalePercent;

    QLOG_DEBUG() << "WebMainWindow::changeSceen(QScreen* screen): "
                 << "iconRatio:" << 1 << " ,scaleFactor:" << scaleFactor << " iconSize "
                 << m_sizing.logoSide();
    QLabel* logo = topLeftPanel ? topLeftPanel->logoLabel() : nullptr;
    if (!logo)
        return;
    DeviceContext* device = RunEnv::currentDevice;
    // The logo gets a different size when the current product has a title image.
    const bool titleImage =
        device && device->productInfo && !device->productInfo->titleImage.isEmpty();
    logo->setFixedSize(m_sizing.logoSize(logo->size(), titleImage));
}

// Refits the UI, updates the scaler, then scales the tab strip and right panel and shrinks the
// window when it no longer fits the screen.
void WebMainWindow::changeSceen(QScreen* screen) {
    if (!screen || !ui)
        return;
    const int screenChanges = WindowSizing::countScreenChange();
    InitSceenUiSize(screen);
    ScreenScaler* scaler = ScreenScaler::instance();
    scaler->updateScaleFactor();
    QLOG_DEBUG() << "[页面加载] changeSceen start. appScreen: "
                 << (currentScreen() ? currentScreen()->size() : QSize())
                 << " , appScreenchangeSceenCount = " << screenChanges
                 << " updateScaleFactor=" << scaler->getScaleFactor();
    // Original sizes are saved only on the first change, so later scalings start from the unscaled
    // sizes instead of compounding.
    if (screenChanges == 1) {
        QLOG_DEBUG() << "the first time to saveOriginalSizes: widget ui->barWidget";
        scaler->saveOriginalSizes(ui->barWidget);
    }
    const double factor = scaler->getScaleFactor();
    // The font size is the inner second value of the size factor entry the scaler picks.
    const int font = int(scaler->findUISizeFactorValue(m_sizing.sizeFactors()).second.second);
    scaler->scaleWidget(ui->barWidget, float(factor), float(factor), font, false,
                        QStringLiteral("WebWinTopRightPanel,lbLogo"));
    scaler->rescaleWidget(topRightPanel, -1);

    // The window is resized only when the fitted size differs, so a window that already fits keeps
    // its geometry.
    const QSize fitted = WindowSizing::fittedSize(size(), screen->availableGeometry());
    if (fitted != size())
        resize(fitted);
}

// Maximises by hand to the available geometry of RunEnv::screen, saving the normal geometry first
// and restoring it on the next click; m_maximized flips after either path.
void WebMainWindow::btnMenu_Max_clicked(bool) {
    QScreen* screen = RunEnv::screen;
    if (!screen)
        return;
    const int glyphSize = m_sizing.maximiseGlyphSize();
    QPushButton* button = topRightPanel ? topRightPanel->btnMax() : nullptr;
    if (m_maximized) {
        qDebug() << "Current Screen Geometry:" << screen->geometry();
        setGeometry(m_normalGeometry);
        if (button)
            IconHelper::setIcon(button, MaximiseGlyph, glyphSize);
    } else {
        m_normalGeometry = geometry();
        setGeometry(screen->availableGeometry());
        if (button)
            IconHelper::setIcon(button, RestoreGlyph, glyphSize);
    }
    m_maximized = !m_maximized;
}

// Minimises and then restores the window, keeping its maximised state, to bring it forward; if
// showToFront still fails, the restore and raise are done once more.
void WebMainWindow::showWin() {
    const bool wasMaximised = isMaximized();
    const auto restore = [this, wasMaximised] {
        showMinimized();
        if (wasMaximised)
            showMaximized();
        else
            showNormal();
    };
    restore();
    if (isHidden())
        show();
    if (isVisible()) {
        if (windowState() == Qt::WindowMinimized)
            setWindowState(Qt::WindowNoState);
        activateWindow();
    }
    activateWindow();
    raise();
    if (showToFront())
        return;
    restore();
    raise();
    showToFront();
}

// Focuses, activates and raises the target, which is this window by default; without a native
// window handle nothing is activated and false is returned.
bool WebMainWindow::showToFront(QWidget* topShowWidget) {
    QWidget* target = topShowWidget ? topShowWidget : this;
    target->setFocus(Qt::ActiveWindowFocusReason);
    // The window manager gets _NET_ACTIVE_WINDOW from activateWindow().
    if (!target->windowHandle()) {
        QLOG_DEBUG() << "Failed to set foreground window.";
        return false;
    }
    target->activateWindow();
    target->raise();
    QLOG_DEBUG() << "succeed to set foreground window.";
    return true;
}

bool WebMainWindow::showToFront() {
    return showToFront(nullptr);
}
