/*
 * Shows the current device's brand in the corner panel and watches logo clicks for a hidden
 * gesture. Each left, right or middle click raises a process-wide counter. Once all three counters
 * reach LeftClicks, RightClicks and MiddleClicks, in any order and at any pace, they go back to
 * zero, a toast appears and debugMode(1) is emitted. setBrand sets the logo, the brand text and
 * its colour, and styles the selected tab of the main window's tab widget.
 */
#include "form/panel/WebWinTopLeftPanel.h"

#include "ui_WebWinTopLeftPanel.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "form/IMainWindow.h"
#include "logic/common/DeviceHardwareInfo.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Shared by the whole process, never reset by anything but the gesture: clicks may be spread
// over any time.
int leftCount = 0;
int rightCount = 0;
int middleCount = 0;

// These device model codes get a logo scaled to the label height; every other code, and -1 for no
// device, loads the picture as it is.
bool scalesLogo(int model) {
    return model == 64 || model == 1116 || model == 1126;
}

} // namespace

WebWinTopLeftPanel::WebWinTopLeftPanel(QWidget* parent)
    : QWidget(parent), ui(new Ui::WebWinTopLeftPanel) {
    ui->setupUi(this);
    ui->lbLogo->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    ui->label->setText(QString());
    ui->label->hide();
    // A direct connection runs the slot inside the click signal, while the event pointer it
    // carries still points at the live event.
    connect(ui->lbLogo, &ClickableLabel::clicked, this, &WebWinTopLeftPanel::onLogoClicked,
            Qt::DirectConnection);
}

WebWinTopLeftPanel::~WebWinTopLeftPanel() {
    delete ui;
}

QLabel* WebWinTopLeftPanel::logoLabel() const {
    return ui->lbLogo;
}

QLabel* WebWinTopLeftPanel::brandLabel() const {
    return ui->label;
}

void WebWinTopLeftPanel::resetGesture() {
    leftCount = rightCount = middleCount = 0;
}

void WebWinTopLeftPanel::mouseMoveEvent(QMouseEvent* event) {
    // Undoes the resize cursor the frameless window set near its edge.
    if (cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    // The move is passed on so the frameless window still receives it.
    QWidget::mouseMoveEvent(event);
}

void WebWinTopLeftPanel::onLogoClicked(QMouseEvent* event) {
    if (!event)
        return;
    switch (event->button()) {
    case Qt::LeftButton:
        ++leftCount;
        break;
    case Qt::RightButton:
        ++rightCount;
        break;
    case Qt::MiddleButton:
        ++middleCount;
        break;
    // Other buttons neither count nor trigger a check.
    default:
        return;
    }
    // All three counts must reach their limits; extra clicks of one button beyond its limit are
    // kept and do not block the gesture.
    if (leftCount < LeftClicks || rightCount < RightClicks || middleCount < MiddleClicks)
        return;
    resetGesture();
    Toast::instance()->show(0, QString(), 2000);
    emit debugMode(1);
}

void WebWinTopLeftPanel::setBrand(QString logoPath, QString title, QString selectedTabBackground,
                                  QString titleColor) {
    DeviceContext* context = RunEnv::findContext();
    const int model = context && context->device ? context->device->modelCode() : -1;
    if (context && scalesLogo(model)) {
        QImage image;
        // A picture that fails to load returns before the text, its colour and the tab style are
        // touched.
        if (!image.load(logoPath) || image.height() <= 0)
            return;
        ui->label->hide();
        const int h = ui->lbLogo->height();
        // The width follows the picture's aspect ratio at the label's height: a 200 × 50 picture
        // on a 40-pixel label gives 160 × 40.
        const int w = image.width() * h / image.height();
        ui->lbLogo->resize(w, h);
        const QImage scaled = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ui->lbLogo->setFixedSize(w, h);
        ui->lbLogo->setPixmap(QPixmap::fromImage(scaled));
    } else {
        ui->lbLogo->setPixmap(QPixmap(logoPath));
    }
    if (!title.isEmpty()) {
        ui->label->setText(title);
        ui->label->show();
    } else {
        ui->label->hide();
    }
    // The colour is applied even when the text is hidden.
    ui->label->setStyleSheet(QStringLiteral("color:%1").arg(titleColor));

    const QString tabStyle =
        QStringLiteral("QTabBar::tab:selected{background:%1}").arg(selectedTabBackground);
    auto* window = qobject_cast<IMainWindow*>(AppHelper::instance()->mainWindow());
    // Nothing is styled when the main window is not an IMainWindow or has no tab widget.
    if (QTabWidget* tabs = window ? window->webTabWidget() : nullptr) {
        tabs->setStyleSheet(tabStyle);
        tabs->tabBar()->setStyleSheet(tabStyle);
    }
}
