/*
 * A small non-modal dialog with two label rows, serial number and combined code, each followed by
 * a copy button. A button puts its row's current value text on the clipboard and shows a
 * one-second toast. setDeviceSn and setDeviceCode replace both the heading and the value of a row.
 * Qt::WA_DeleteOnClose is set, but closeEvent ignores the close and only hides the dialog, and
 * done turns the attribute off around QDialog::done. So neither the close button nor Esc, accept
 * or reject destroys the dialog; its owner does.
 */
#include "form/dialog/DeviceInfoShowDialog.h"

#include "LangHelper.h"
#include "qui/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// The blue, borderless, transparent look shared by both copy buttons, installed after
// construction.
const char* const CopyStyle =
    "QPushButton {color: #3399FF;font-size: 12px;border: none;background-color: transparent;}"
    "QPushButton:hover {color: #3399FF;font-size: 16px;border: none;background-color: "
    "transparent;}QPushButton:hover {font-size: 12px;}";
const char* const LabelStyle =
    "QLabel {border: none;background-color: transparent;color: black;font-size: 12px;}";

// Keeps the layout's default left, top and right margins but sets the bottom margin to zero.
QHBoxLayout* valueRow(const char* name) {
    auto* row = new QHBoxLayout;
    row->setObjectName(QLatin1String(name));
    const QMargins m = row->contentsMargins();
    row->setContentsMargins(m.left(), m.top(), m.right(), 0);
    return row;
}

// Uses the main clipboard, not the selection, and copies the text exactly as it is, so an empty
// label copies an empty string. The toast is of kind 0 and lasts 1000 ms.
void copyWithNotice(const QString& text) {
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    Toast::instance()->show(
        0, LangHelper::getUIString(QStringLiteral("i18n_copy_success"), QStringLiteral("复制成功")),
        1000);
}
} // namespace

DeviceInfoShowDialog::DeviceInfoShowDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DeviceInfoShowDialog"));
    resize(401, 113);
    QFont font;
    font.setPointSize(10);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    // Both lambdas capture the 10-point font by reference; they run only inside this constructor,
    // so the font outlives them.
    auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(tr(text), this);
        l->setObjectName(QLatin1String(name));
        l->setFont(font);
        return l;
    };
    auto button = [&](const char* name) {
        auto* b = new QPushButton(tr("复制"), this);
        b->setObjectName(QLatin1String(name));
        b->setFont(font);
        return b;
    };
    titleLabel = label("titleLabel", "设备信息:");
    ItemLabel = label("ItemLabel", "设备SN值");
    copyBtn = button("copyBtn");
    titleLabel_code = label("titleLabel_code", "三合一码");
    ItemLabel_code = label("ItemLabel_code", "三合一码");
    copyBtn_code = button("copyBtn_code");
    QHBoxLayout* snRow = valueRow("horizontalLayout");
    snRow->addWidget(ItemLabel);
    snRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    snRow->addWidget(copyBtn);
    QHBoxLayout* codeRow = valueRow("horizontalLayout_2");
    codeRow->addWidget(ItemLabel_code);
    codeRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    codeRow->addWidget(copyBtn_code);
    layout->addWidget(titleLabel);
    layout->addLayout(snRow);
    layout->addWidget(titleLabel_code);
    layout->addLayout(codeRow);
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(QString());
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~(Qt::WindowContextHelpButtonHint |
                                     Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Only the serial-number button gets the LangHelper text; the code button keeps the tr() label
    // it got at construction.
    copyBtn->setText(LangHelper::getUIString(QStringLiteral("i18n_copy"), QStringLiteral("复制")));
    for (QPushButton* b : {copyBtn, copyBtn_code})
        b->setStyleSheet(QString::fromLatin1(CopyStyle));
    for (QLabel* l : {titleLabel, ItemLabel, titleLabel_code, ItemLabel_code})
        l->setStyleSheet(QString::fromLatin1(LabelStyle));
    // These slot names don't follow the on_<object>_<signal> pattern that connectSlotsByName
    // matches, so they need these explicit connections.
    connect(copyBtn, &QPushButton::clicked, this, &DeviceInfoShowDialog::onCopyClicked);
    connect(copyBtn_code, &QPushButton::clicked, this, &DeviceInfoShowDialog::onCodeCopyClicked);
}

DeviceInfoShowDialog::~DeviceInfoShowDialog() = default;

void DeviceInfoShowDialog::setDeviceSn(const QString& title, const QString& value) {
    titleLabel->setText(title);
    ItemLabel->setText(value);
}

void DeviceInfoShowDialog::setDeviceCode(const QString& title, const QString& value) {
    titleLabel_code->setText(title);
    ItemLabel_code->setText(value);
}

void DeviceInfoShowDialog::onCopyClicked() {
    copyWithNotice(ItemLabel->text());
}

void DeviceInfoShowDialog::onCodeCopyClicked() {
    copyWithNotice(ItemLabel_code->text());
}

void DeviceInfoShowDialog::done(int result) {
    // QDialog::done closes without a close event but honours Qt::WA_DeleteOnClose, so Esc would
    // destroy the dialog that its owner still holds and deletes itself later.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QDialog::done(result);
    setAttribute(Qt::WA_DeleteOnClose, true);
}

// Ignoring the event stops Qt from closing the widget and so from acting on Qt::WA_DeleteOnClose;
// the hidden dialog keeps its texts and can be shown again.
void DeviceInfoShowDialog::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}
