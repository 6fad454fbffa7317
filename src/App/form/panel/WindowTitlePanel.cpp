/*
 * Sets up a white title bar from its designer form, with the logo, a title label and four glyph
 * buttons drawn from the icon font at 16 pixels. Tool tips are read from the language texts once,
 * in the constructor. The owner fetches the buttons through the accessors and may add widgets to
 * the row through insertWidget.
 */
#include "form/panel/WindowTitlePanel.h"

#include "ui_WindowTitlePanel.h"

#include "LangHelper.h"
#include "util/iconhelper.h"

#include <QPalette>
#include <QPixmap>

namespace {
const QChar MinimiseGlyph(0xE624);
const QChar MaximiseGlyph(0xE64C);
const QChar CloseGlyph(0xEB83);
const QChar TitleRefreshGlyph(0xE8C9);
} // namespace

WindowTitlePanel::WindowTitlePanel(QWidget* parent)
    : QWidget(parent), ui(new Ui::WindowTitlePanel) {
    ui->setupUi(this);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Without auto-fill, the white palette would not paint the background.
    setAutoFillBackground(true);
    setIconVisible(true);

    IconHelper::setIcon(ui->btnMin, MinimiseGlyph, 16);
    IconHelper::setIcon(ui->btnExit, CloseGlyph, 16);
    IconHelper::setIcon(ui->btnMax, MaximiseGlyph, 16);
    // Drawn from the icon font like its neighbours: the program ships no button pictures.
    IconHelper::setIcon(ui->btnRefresh, TitleRefreshGlyph, 16);

    // Read once: a later language change keeps these.
    ui->btnRefresh->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_refreshBtn_tips"), QStringLiteral("刷新")));
    // This key differs from the "_2" key the corner panel uses for its minimise button, so the two
    // can carry different texts.
    ui->btnMin->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_minBtn_tips"), QStringLiteral("最小化")));
    ui->btnMax->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_maxBtfren_tips"), QStringLiteral("最大化")));
    ui->btnExit->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_exitBtfren_tips"), QStringLiteral("关闭")));
}

WindowTitlePanel::~WindowTitlePanel() {
    delete ui;
}

void WindowTitlePanel::setTitle(const QString& title) {
    ui->lblTitle->setText(title);
    // The label resizes to the text, so the row's layout places the neighbouring widgets after its
    // actual width.
    ui->lblTitle->adjustSize();
}

void WindowTitlePanel::setIconVisible(bool visible) {
    // Hiding returns at once; showing sets the pixmap again but does not call show, so a hidden
    // icon stays hidden.
    if (!visible) {
        ui->lblIcon->hide();
        return;
    }
    ui->lblIcon->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    // Scaled contents stretch the logo to whatever size the label has.
    ui->lblIcon->setScaledContents(true);
}

void WindowTitlePanel::insertWidget(int index, QWidget* widget) {
    ui->horizontalLayout->insertWidget(index, widget);
}

QPushButton* WindowTitlePanel::btnRefresh() const {
    return ui->btnRefresh;
}

QPushButton* WindowTitlePanel::btnMin() const {
    return ui->btnMin;
}

QPushButton* WindowTitlePanel::btnMax() const {
    return ui->btnMax;
}

QPushButton* WindowTitlePanel::btnExit() const {
    return ui->btnExit;
}
