// The window's one-line slots: the status-code change it leaves alone, the update button, the
// advertisement toggle and the recommended zoom.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "form/CurrentScreen.h"
#include "form/ZoomLevels.h"
#include "util/UpgradeHelper.h"

#include <QWidget>
#include <QWindow>

void WebMainWindow::onStatusCodeChanged(DeviceContext*, StatusCodeType) {}

void WebMainWindow::upgradeClicked() {
    UpgradeHelper::instance()->startLocalUpdate();
}

void WebMainWindow::adToggled(bool checked) {
    if (adWidget)
        adWidget->setVisible(checked);
}

double WebMainWindow::findZoomValue() {
    return ZoomLevels::findZoomValue(screenAvailableRect, screenScalePercent);
}
