#include "form/dialog/BrowserSettingsDialog.h"

#include "LangHelper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BrowserSettingsDialog::BrowserSettingsDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BrowserSettingsDialog"));
    resize(278, 113);
    auto* layout = new QVBoxLayout(this);
    auto* settings = new QWidget(this);
    settings->setObjectName(QStringLiteral("BrowserSettingwidget"));
    auto* grid = new QGridLayout(settings);
    auto* label = new QLabel(
        LangHelper::getUIString(QStringLiteral("i18n_enable_gpu"), QStringLiteral("开启GPU加速")),
        settings);
    label->setObjectName(QStringLiteral("setGpuEnablelbel"));
    m_gpu = new QCheckBox(settings);
    m_gpu->setObjectName(QStringLiteral("isEnableGpuCheckBox"));
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_gpu, 0, 1);
    layout->addWidget(settings);

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("buttonsWidget"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 2, 0, 2);
    auto* ok = new QPushButton(
        LangHelper::getUIString(QStringLiteral("i18n_OK"), QStringLiteral("确定")), buttons);
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(
        LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")), buttons);
    cancel->setObjectName(QStringLiteral("cancel"));
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch();
    layout->addWidget(buttons);

    setWindowTitle(LangHelper::getUIString(QStringLiteral("rjsz"), QStringLiteral("软件设置")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ok, &QPushButton::clicked, this, &BrowserSettingsDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void BrowserSettingsDialog::loadSettings() {
    const auto it = paramMap.constFind(QStringLiteral("enableGpu"));
    if (it == paramMap.constEnd())
        return;
    m_gpu->setChecked(it.value().toInt() != 0);
}

void BrowserSettingsDialog::confirm() {
    paramMap[QStringLiteral("enableGpu")] =
        m_gpu->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    emit updateBrowserSetting(paramMap);
    accept();
}
