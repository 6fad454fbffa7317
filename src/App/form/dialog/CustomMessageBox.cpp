/*
 * A non-modal confirmation box of fixed 300x150 size: centred text above localized OK and cancel
 * buttons. Each button emits resultChosen with its choice and then closes the box, and
 * Qt::WA_DeleteOnClose makes that close delete it. A caller must therefore connect to resultChosen
 * before showing the box and must not use the pointer after a choice.
 */
#include "form/dialog/CustomMessageBox.h"

#include "LangHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CustomMessageBox::CustomMessageBox(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("提示"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The layout is created without a parent; setLayout at the end of the constructor installs it
    // on the dialog.
    auto* layout = new QVBoxLayout;
    setFixedSize(300, 150);
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(
        LangHelper::getUIString(QStringLiteral("i18n_OK"), QStringLiteral("确定")), this);
    auto* cancel = new QPushButton(
        LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")), this);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CustomMessageBox::onOkClicked);
    connect(cancel, &QPushButton::clicked, this, &CustomMessageBox::onCancelClicked);
    setLayout(layout);
}

CustomMessageBox::~CustomMessageBox() = default;

void CustomMessageBox::onOkClicked() {
    // Emitted before close(), so receivers run while the box still exists.
    emit resultChosen(true);
    close();
}

void CustomMessageBox::onCancelClicked() {
    emit resultChosen(false);
    close();
}
