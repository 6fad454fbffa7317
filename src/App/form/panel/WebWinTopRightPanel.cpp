/*
 * Sets up the white corner panel of window buttons, with icon-font glyphs sized by scale and
 * percent and tool tips from the language texts. The constructor draws the buttons at scale 1 and
 * 100 %. It hides the debug and reboot buttons unless the debug UI setting has a value, and labels
 * the debug button with the server environment once. The reboot button quits through the main
 * window when there is one, and through the quit sequence otherwise. The accessors hand the
 * buttons to the main window.
 */
#include "form/panel/WebWinTopRightPanel.h"

#include "ui_WebWinTopRightPanel.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "form/IMainWindow.h"
#include "form/QuitSequence.h"
#include "logic/client/ServiceSettings.h"
#include "util/AppHelper.h"
#include "util/iconhelper.h"

#include <QMouseEvent>

#include <cmath>

namespace {

// A language-text key, paired with the text passed beside it to getUIString.
struct Tip {
    const char* key;
    const char* text;
};

const QChar MenuGlyph(0xE930);
const QChar MinGlyph(0xE624);
const QChar CloseGlyph(0xEB83);
const QChar MaxGlyph(0xE64C);
const QChar RefreshGlyph(0xE8C9);
const QChar SupportGlyph(0xEAB6);

} // namespace

WebWinTopRightPanel::WebWinTopRightPanel(QWidget* parent)
    : QWidget(parent), ui(new Ui::WebWinTopRightPanel) {
    ui->setupUi(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    // Scale 1 at 100 % gives 18-pixel glyphs on 32-pixel buttons.
    setButtonIcons(1.0, 100.0);
    ui->avatarWidget->setAvatar(QPixmap(QStringLiteral(":/resource/image/l_wechat.png")));
    ui->avatarWidget->setUserText(QStringLiteral("用户名"), QStringLiteral("VIP"));

    const AppConfig& config = Configurations::get()->appConfig;
    // Any non-empty value shows both developer buttons.
    if (config.enableDebugUI.isEmpty()) {
        ui->tbnDebug->hide();
        ui->tbnReboot->hide();
    }
    // Fixed here: a later change of the server setting does not re-text it.
    const QString developmentHost = ServiceSettings::developmentApiHost();
    // The environment counts as development only when the development host is configured and the
    // app server address contains it, ignoring case; an empty development host means production.
    const bool development = !developmentHost.isEmpty() &&
                             config.appServer.contains(developmentHost, Qt::CaseInsensitive);
    ui->tbnDebug->setText(QStringLiteral("Debug(%1)")
                              .arg(development ? QStringLiteral("开发") : QStringLiteral("生产")));
    ui->avatarWidget->hide();
    ui->cbEnable->hide();
    // Mouse tracking delivers move events without a pressed button, so the cursor is reset as soon
    // as the pointer hovers here.
    setMouseTracking(true);
    updateToolTips();
    // The support button stays hidden until showSupportButton.
    ui->btnSupport->hide();
}

WebWinTopRightPanel::~WebWinTopRightPanel() {
    delete ui;
}

void WebWinTopRightPanel::updateToolTips() {
    const std::pair<QWidget*, Tip> tips[] = {
        {ui->btnRefresh, {"i18n_refreshBtn_tips", "刷新"}},
        {ui->tbnMenu, {"i18n_menuBtn_tips", "设置"}},
        {ui->btnMin, {"i18n_minBtn_tips_2", "最小化"}},
        {ui->btnMax, {"i18n_maxBtfren_tips", "最大化"}},
        {ui->btnExit, {"i18n_exitBtfren_tips", "关闭"}},
    };
    for (const auto& tip : tips)
        tip.first->setToolTip(LangHelper::getUIString(QString::fromUtf8(tip.second.key),
                                                      QString::fromUtf8(tip.second.text)));
}

int WebWinTopRightPanel::glyphSize(double scale, double percent) {
    // The glyph size is truncated: scale 1.25 at 90 % gives 18 × 1.25 × 0.9 = 20.25, so 20 pixels.
    return int(18 * scale * percent / 100);
}

int WebWinTopRightPanel::boxSize(double scale, double percent) {
    // std::round takes halves away from zero, as the box needs it twice.
    return int(std::round(std::round(32 * scale) * percent / 100));
}

void WebWinTopRightPanel::setButtonIcons(double scale, double percent) {
    // The glyph and box sizes go to the same six buttons, including the hidden support button, so
    // it already matches when shown.
    const int g = glyphSize(scale, percent);
    IconHelper::setIcon(ui->tbnMenu, MenuGlyph, g);
    IconHelper::setIcon(ui->btnMin, MinGlyph, g);
    IconHelper::setIcon(ui->btnExit, CloseGlyph, g);
    IconHelper::setIcon(ui->btnMax, MaxGlyph, g);
    IconHelper::setIcon(ui->btnRefresh, RefreshGlyph, g);
    IconHelper::setIcon(ui->btnSupport, SupportGlyph, g);
    const int b = boxSize(scale, percent);
    for (QWidget* button : std::initializer_list<QWidget*>{
             ui->tbnMenu, ui->btnExit, ui->btnMax, ui->btnMin, ui->btnRefresh, ui->btnSupport})
        button->setFixedSize(b, b);
    QLOG_DEBUG() << "changeSceen - setButtonIcons - " << scale << "," << percent << "," << b
                 << ", size " << g;
}

void WebWinTopRightPanel::mouseMoveEvent(QMouseEvent* event) {
    // Undoes a resize cursor left over from the window edge, as the left panel does.
    if (cursor().shape() != Qt::ArrowCursor)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void WebWinTopRightPanel::on_tbnReboot_clicked() {
    // Through the quit sequence, so that device settings are saved before the new process
    // starts, and that one waits for this one to end.
    if (auto* window = qobject_cast<IMainWindow*>(AppHelper::instance()->mainWindow())) {
        window->quitAndRestart();
        return;
    }
    // When the main window is not of that type, the quit sequence is asked to restart directly.
    QuitSequence::Request request;
    request.restart = true;
    QuitSequence::start(request);
}

QPushButton* WebWinTopRightPanel::btnRefresh() const {
    return ui->btnRefresh;
}
QToolButton* WebWinTopRightPanel::tbnMenu() const {
    return ui->tbnMenu;
}
QPushButton* WebWinTopRightPanel::btnMin() const {
    return ui->btnMin;
}
QPushButton* WebWinTopRightPanel::btnMax() const {
    return ui->btnMax;
}
QPushButton* WebWinTopRightPanel::btnExit() const {
    return ui->btnExit;
}
QToolButton* WebWinTopRightPanel::tbnDebug() const {
    return ui->tbnDebug;
}
QToolButton* WebWinTopRightPanel::tbnReboot() const {
    return ui->tbnReboot;
}
ImageSwitch* WebWinTopRightPanel::cbEnable() const {
    return ui->cbEnable;
}
QPushButton* WebWinTopRightPanel::btnSupport() const {
    return ui->btnSupport;
}
void WebWinTopRightPanel::showSupportButton() {
    ui->btnSupport->show();
}
