/*
 * Builds a small settings dialog with one check box for GPU acceleration and OK and Cancel
 * buttons, styled through their object names. The owner fills paramMap and calls loadSettings to
 * set the check box. OK writes the box state back into the map, emits it whole through
 * updateBrowserSetting and accepts. Cancel rejects without touching the map.
 */
#include "form/dialog/BrowserSettingsDialog.h"

#include "LangHelper.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// The selectors match the object names set in the constructor, so renaming a widget there drops
// its style.
const char* const StyleSheet =
    "QDialog#BrowserSettingsDialog {    background-color: #ffffff;}"
    "QCheckBox#isEnableGpuCheckBox {    color: #007AFF;}"
    "QPushButton#ok, QPushButton#cancel {    background: none;    border: 1px solid #f8811f;    "
    "border-radius: 5px;    font-size: 14px;}"
    "QPushButton#cancel {    border: 1px solid #808080;}"
    "QPushButton#ok:hover {    color: #f8811f;    border-color: #f8811f;    font-size: 14px;}";
} // namespace

BrowserSettingsDialog::BrowserSettingsDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BrowserSettingsDialog"));
    resize(278, 113);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* settings = new QWidget(this);
    settings->setObjectName(QStringLiteral("BrowserSettingwidget"));
    auto* grid = new QGridLayout(settings);
    grid->setObjectName(QStringLiteral("gridLayout"));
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
    buttons->setMinimumHeight(28);
    buttons->setMaximumHeight(36);
    auto* row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 2, 0, 2);
    auto* ok = new QPushButton(
        LangHelper::getUIString(QStringLiteral("i18n_OK"), QStringLiteral("确定")), buttons);
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(
        LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")), buttons);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Width limits keep the two buttons the same size range at any dialog width.
    for (QPushButton* button : {ok, cancel}) {
        button->setMinimumWidth(90);
        button->setMaximumWidth(126);
    }
    // The expanding spacers on both sides keep the buttons centred.
    row->addItem(new QSpacerItem(28, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addItem(new QSpacerItem(28, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(buttons);

    setWindowTitle(LangHelper::getUIString(QStringLiteral("rjsz"), QStringLiteral("软件设置")));
    // Removes the title-bar help button, leaving every other flag as it was.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(QString::fromLatin1(StyleSheet));
    connect(ok, &QPushButton::clicked, this, &BrowserSettingsDialog::confirm);
    // Cancel neither emits nor changes paramMap.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The constructor never calls this, so the box starts unchecked until the owner fills paramMap and
// calls it.
void BrowserSettingsDialog::loadSettings() {
    const auto it = paramMap.constFind(QStringLiteral("enableGpu"));
    if (it == paramMap.constEnd())
        return;
    // Base 10: a text that is no number reads as 0.
    m_gpu->setChecked(it.value().toInt(nullptr, 10) != 0);
}

// Only "enableGpu" is overwritten. The signal carries a copy of the whole map and is emitted
// before the dialog closes.
void BrowserSettingsDialog::confirm() {
    paramMap[QStringLiteral("enableGpu")] =
        m_gpu->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    emit updateBrowserSetting(paramMap);
    qDebug() << " updateBrowserSetting  ok";
    accept();
}
