/*
 * Sets up a light-grey title bar for a page window from its designer form, with a logo, a title
 * label and two glyph buttons drawn from the icon font. resetIcons and setIconScale always resize
 * the two buttons together. insertWidget lets the owner put extra widgets into the same row.
 */
#include "form/panel/WebWinTitlePanel.h"

#include "ui_WebWinTitlePanel.h"

#include "util/iconhelper.h"

#include <cmath>

namespace {
const QChar MenuGlyph(0xE930);
const QChar RefreshGlyph(0xE8C9);
} // namespace

WebWinTitlePanel::WebWinTitlePanel(QWidget* parent)
    : QWidget(parent), ui(new Ui::WebWinTitlePanel) {
    ui->setupUi(this);
    QPalette palette = this->palette();
    // autoFillBackground below makes this window colour paint the panel's background.
    palette.setColor(QPalette::Window, QColor(0xF8, 0xF8, 0xF8));
    setPalette(palette);
    setAutoFillBackground(true);
    ui->lblIcon->setPixmap(QPixmap(QStringLiteral(":/logo/logo2.png")));
    resetIcons();
}

WebWinTitlePanel::~WebWinTitlePanel() {
    delete ui;
}

void WebWinTitlePanel::setTitle(QString title) {
    ui->lblTitle->setText(title);
    ui->lblTitle->adjustSize();
    ui->lblTitle->show();
}

void WebWinTitlePanel::setLogoVisible(bool visible) {
    // Passing true sets the pixmap again but does not call show, so a logo hidden by an earlier
    // false call stays hidden.
    if (visible)
        ui->lblIcon->setPixmap(QPixmap(QStringLiteral(":/logo/logo2.png")));
    else
        ui->lblIcon->hide();
}

void WebWinTitlePanel::resetIcons() {
    ui->btnMenu->setFixedSize(32, 32);
    ui->btnRefresh->setFixedSize(32, 32);
    IconHelper::setIcon(ui->btnMenu, MenuGlyph, 18);
    IconHelper::setIcon(ui->btnRefresh, RefreshGlyph, 18);
}

void WebWinTitlePanel::setIconScale(double factor) {
    // The box is rounded and the glyph truncated: factor 1.25 gives a 40-pixel box and int(22.5) =
    // 22-pixel glyphs.
    const int box = int(std::round(32 * factor));
    const int glyph = int(18 * factor);
    ui->btnMenu->setFixedSize(box, box);
    ui->btnRefresh->setFixedSize(box, box);
    IconHelper::setIcon(ui->btnMenu, MenuGlyph, glyph);
    IconHelper::setIcon(ui->btnRefresh, RefreshGlyph, glyph);
}

void WebWinTitlePanel::insertWidget(int index, QWidget* widget) {
    // The index counts the row's layout items as the form lays them out.
    ui->horizontalLayout->insertWidget(index, widget);
}

QToolButton* WebWinTitlePanel::btnMenu() const {
    return ui->btnMenu;
}

QPushButton* WebWinTitlePanel::btnRefresh() const {
    return ui->btnRefresh;
}
