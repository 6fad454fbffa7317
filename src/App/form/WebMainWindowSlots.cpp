// The slots whose behaviour other changes fill in; until then each logs that it is not built.
#include "form/WebMainWindow.h"

#include "QsLog.h"
#include "form/CurrentScreen.h"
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
    return findZoomValue(screenAvailableRect, screenScalePercent);
}
