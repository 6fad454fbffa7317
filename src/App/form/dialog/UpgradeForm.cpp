/*
 * Builds the update prompt's widgets in code and gives its texts in the UI language. setupUi nests
 * a frame inside a grid on the dialog and fills it with a column: version line, separator, release
 * notes, progress bar and a button row. The object names set here are what connectSlotsByName
 * matches against the dialog's on_<name>_<signal> slots. prepare needs the buttons setupUi
 * creates, so it must run after it; showVersion and showProgress then update the same widgets.
 */
#include "form/dialog/UpgradeForm.h"

#include "LangHelper.h"
#include "qui/Toast.h"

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
QString uiText(const char* key, const char* text) {
    return LangHelper::getUIString(QLatin1String(key), QString::fromUtf8(text));
}

// The object name is what ties the button to its on_<name>_clicked slot in the dialog.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

void UpgradeForm::setupUi(QDialog* dialog, const QString& objectName, const QString& title) {
    // A name the dialog already has is kept, and `objectName` is used only as a fallback.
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
    // Every other item in the column has stretch 0, so the notes label takes all spare height.
    verticalLayout->addWidget(lbUpgradeContent, 5);

    pbDownload = new QProgressBar(narrowFrame);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setValue(0);
    verticalLayout->addWidget(pbDownload);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The expanding spacer pushes the four buttons to the right edge.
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
    // Must come last: only children that already exist and have their names are connected.
    QMetaObject::connectSlotsByName(dialog);
}

// setWindowFlags hides a visible window, so this belongs before the dialog is first shown. The
// title set here replaces the one from setupUi.
void UpgradeForm::prepare(QDialog* dialog, const char* titleKey, const char* titleText) {
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    btnUpgrade->setText(uiText("i18n_update_now", "立即升级"));
    btnIgnore->setText(uiText("i18n_ignore", "忽略"));
    btnHide->setText(uiText("i18n_hide_downLoad", "隐藏下载页面"));
    btnStop->setText(uiText("i18n_stop_update", "停止更新"));
    dialog->setWindowTitle(uiText(titleKey, titleText));
    // The bar appears on the first showProgress, and stop and hide appear when the upgrade starts.
    pbDownload->hide();
    btnStop->hide();
    btnHide->hide();
}

void UpgradeForm::showVersion(QDialog* dialog, const QString& version, const QString& content,
                              bool major) {
    // The localized prefix and the version are joined with no separator.
    lbNewVersion->setText(
        QStringLiteral("%1%2").arg(uiText("i18n_new_version_found", "发现新版本"), version));
    lbUpgradeContent->setText(content);
    // Qt ignores a change of modality on a visible window, so this must happen before showing.
    if (major)
        dialog->setWindowModality(Qt::ApplicationModal);
}

void UpgradeForm::refuseMajorClose() {
    Toast::instance()->show(
        1, uiText("i18n_major_upgrade", "最新版本有重大升级, 更新之前无法使用, 请更新最新版本"),
        2000);
}

// QProgressBar's default range is 0–100, and it ignores values outside its range.
void UpgradeForm::showProgress(int percent) {
    pbDownload->show();
    pbDownload->setValue(percent);
}
