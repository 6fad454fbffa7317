#include "form/dialog/UpgradeForm.h"

#include "LangHelper.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

void UpgradeForm::setupUi(QDialog* dialog, const QString& objectName, const QString& title) {
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(objectName);
    dialog->resize(349, 290);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    narrowFrame = new QFrame(dialog);
    narrowFrame->setObjectName(QStringLiteral("narrowFrame"));
    verticalLayout = new QVBoxLayout(narrowFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);

    lbNewVersion = new QLabel(QStringLiteral("发现新版本"), narrowFrame);
    lbNewVersion->setObjectName(QStringLiteral("lbNewVersion"));
    verticalLayout->addWidget(lbNewVersion);

    line = new QFrame(narrowFrame);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);

    lbUpgradeContent = new QLabel(QStringLiteral("内容"), narrowFrame);
    lbUpgradeContent->setObjectName(QStringLiteral("lbUpgradeContent"));
    lbUpgradeContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    verticalLayout->addWidget(lbUpgradeContent, 5);

    pbDownload = new QProgressBar(narrowFrame);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setValue(0);
    verticalLayout->addWidget(pbDownload);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnUpgrade = button(narrowFrame, "btnUpgrade", QStringLiteral("立即升级"));
    btnIgnore = button(narrowFrame, "btnIgnore", QStringLiteral("忽略"));
    btnHide = button(narrowFrame, "btnHide", QStringLiteral("隐藏下载页面"));
    btnStop = button(narrowFrame, "btnStop", QStringLiteral("停止更新"));
    horizontalLayout->addWidget(btnUpgrade);
    horizontalLayout->addWidget(btnIgnore);
    horizontalLayout->addWidget(btnHide);
    horizontalLayout->addWidget(btnStop);
    verticalLayout->addLayout(horizontalLayout);

    gridLayout->addWidget(narrowFrame, 0, 0);
    dialog->setWindowTitle(title);
    QMetaObject::connectSlotsByName(dialog);
}

void UpgradeForm::showVersion(const QString& version, const QString& content) {
    lbNewVersion->setText(
        QStringLiteral("%1%2").arg(LangHelper::getUIString(QStringLiteral("i18n_new_version_found"),
                                                           QStringLiteral("发现新版本")),
                                   version));
    lbUpgradeContent->setText(content);
}

void UpgradeForm::showProgress(int percent) {
    pbDownload->show();
    pbDownload->setValue(percent);
}
