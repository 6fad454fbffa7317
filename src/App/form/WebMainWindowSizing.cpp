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

#include <cmath>

namespace {

int screenChanges = 0;

const QChar MaximiseGlyph(0xE64C);
const QChar RestoreGlyph(0xE600);

} // namespace

int WebMainWindow::screenChangeCount() {
    return screenChanges;
}

QString WebMainWindow::styleSheetFor(double ratio, int screenWidth) {
    QString path = QStringLiteral(":/customization.css");
    if (ratio > 1.5)
        path = QStringLiteral(":/customization_zoom.css");
    if (screenWidth > 3000)
        path = QStringLiteral(":/customization_large.css");
    return path;
}

int WebMainWindow::barHeightFor(int baseHeight, double ui, double ratio) {
    return int(baseHeight * ui / ratio);
}

int WebMainWindow::logoSideFor(double ratio) {
    return int(42 / ratio);
}

void WebMainWindow::buildUiSizeFactors() {
    struct Row {
        const char* resolution;
        double percent;
        double factor;
        double font;
    };
    static const Row rows[] = {
        {"1920x1080", 100, 1.0, -1}, {"1920x1080", 125, 1.0, -1}, {"1920x1080", 150, 1.0, -1},
        {"1920x1080", 175, 1.0, -1}, {"2560x1440", 100, 1.0, -1}, {"2560x1440", 125, 1.0, -1},
        {"2560x1440", 150, 1.2, -1}, {"2560x1440", 175, 1.2, 14}, {"2560x1440", 200, 1.3, 13},
        {"2560x1440", 225, 1.3, 13}, {"2560x1600", 100, 1.0, 16}, {"2560x1600", 125, 1.0, 15},
        {"2560x1600", 150, 1.2, 14}, {"2560x1600", 175, 1.3, 14}, {"2560x1600", 200, 1.3, 13},
        {"2560x1600", 225, 1.3, 12}, {"2560x1600", 250, 1.5, 13}, {"2560x1600", 300, 1.5, 13},
        {"2736x1824", 100, 1.6, 17}, {"2736x1824", 125, 1.6, 17}, {"2736x1824", 150, 1.6, 16},
        {"2736x1824", 175, 1.6, 16}, {"2736x1824", 200, 1.6, 15}, {"2736x1824", 225, 1.6, 15},
        {"2736x1824", 250, 1.7, 14}, {"2736x1824", 300, 1.7, 14}, {"3840x2160", 100, 5.0, 26},
        {"3840x2160", 125, 2.2, 26}, {"3840x2160", 150, 2.2, 26}, {"3840x2160", 175, 2.2, 26},
        {"3840x2160", 200, 2.2, 18}, {"3840x2160", 225, 2.2, 18}, {"3840x2160", 250, 2.2, 18},
        {"3840x2160", 300, 1.8, 19}, {"3840x2160", 350, 2.3, 19},
    };
    uiSizeFactors.clear();
    for (const Row& row : rows)
        uiSizeFactors[QLatin1String(row.resolution)].insert(row.percent,
                                                            qMakePair(row.factor, row.font));
}

void WebMainWindow::InitSceenUiSize(QScreen* screen) {
    if (!screen || !ui)
        return;
    const double ratio = screen->devicePixelRatio();
    if (ratio >= scaleFactor + 1e-6 || ratio <= scaleFactor - 1e-6)
        zoom(ratio);
    scaleFactor = ratio;

    // The window's screen as the base window knows it; before its first move the given one.
    QScreen* windowScreen = currentScreen() ? currentScreen() : screen;
    const int width = windowScreen->availableSize().width();
    uiScaleFactor = width > 3000 ? 2.0 : 1.0;

    const QString css = styleSheetFor(scaleFactor, width);
    QUIHelper::setStyle(css);
    QLOG_TRACE() << "[页面加载] css path : " << css << uiScaleFactor;

    const int barHeight = barHeightFor(m_barWidgetHeight, uiScaleFactor, scaleFactor);
    ui->barWidget->setFixedHeight(barHeight);
    QLOG_DEBUG() << "InitSceenUiSize : "
                 << "m_screen.size=" << windowScreen->size() << "scaleFactor:" << scaleFactor
                 << " ,uiScaleFactor:" << uiScaleFactor
                 << " ,m_barWidgetHeight:" << m_barWidgetHeight
                 << " ,ui->barWidget->setFixedHeight=" << barHeight;

    if (ZTabBar* bar = zTabBar()) {
        bar->setUiScaleFactor(uiScaleFactor);
        bar->setScaleFactor(scaleFactor);
        QLOG_TRACE() << "tabBar uiScaleFactor : " << uiScaleFactor << " ,scaleFactor=" << scaleFactor;
    }
    QLOG_TRACE() << "[页面加载] setButtonIcons - " << uiScaleFactor << "," << screenScalePercent;

    const int icon = logoSideFor(scaleFactor);
    QLOG_DEBUG() << "WebMainWindow::changeSceen(QScreen* screen): "
                 << "iconRatio:" << 1 << " ,scaleFactor:" << scaleFactor << " iconSize " << icon;
    QLabel* logo = topLeftPanel ? topLeftPanel->logoLabel() : nullptr;
    if (!logo)
        return;
    DeviceContext* device = RunEnv::currentDevice;
    if (device && device->productInfo && !device->productInfo->titleImage.isEmpty())
        logo->setFixedSize(int(std::lround(logo->width() * uiScaleFactor)),
                           int(std::lround(logo->height() * uiScaleFactor)));
    else
        logo->setFixedSize(QSize(int(std::lround(icon * uiScaleFactor)),
                                 int(std::lround(icon * uiScaleFactor))));
}

void WebMainWindow::changeSceen(QScreen* screen) {
    if (!screen || !ui)
        return;
    ++screenChanges;
    InitSceenUiSize(screen);
    ScreenScaler* scaler = ScreenScaler::instance();
    scaler->updateScaleFactor();
    QLOG_DEBUG() << "[页面加载] changeSceen start. appScreen: "
                 << (currentScreen() ? currentScreen()->size() : QSize())
                 << " , appScreenchangeSceenCount = " << screenChanges
                 << " updateScaleFactor=" << scaler->getScaleFactor();
    if (screenChanges == 1) {
        QLOG_DEBUG() << "the first time to saveOriginalSizes: widget ui->barWidget";
        scaler->saveOriginalSizes(ui->barWidget);
    }
    const double factor = scaler->getScaleFactor();
    const int font = int(scaler->findUISizeFactorValue(uiSizeFactors).second.second);
    scaler->scaleWidget(ui->barWidget, float(factor), float(factor), font, false,
                        QStringLiteral("WebWinTopRightPanel,lbLogo"));
    scaler->rescaleWidget(topRightPanel, -1);

    // The window only shrinks to fit a smaller screen; it never grows.
    const QRect available = screen->availableGeometry();
    if (width() > int(0.8 * available.width()))
        resize(int(0.8 * available.width()), height());
    if (height() > int(0.8 * available.height()))
        resize(width(), int(0.8 * available.height()));
}

void WebMainWindow::btnMenu_Max_clicked(bool) {
    const int divisor = uiScaleFactor > 1.0 ? 1 : qMax(1, int(scaleFactor));
    QScreen* screen = RunEnv::screen;
    if (!screen)
        return;
    const int glyphSize = int(uiScaleFactor * 18 / divisor);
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
