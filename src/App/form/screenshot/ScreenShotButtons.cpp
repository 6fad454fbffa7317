/*
 * Builds the button bar shown with a screenshot selection and acts on that selection. A
 * right-aligned row holds six picture buttons, two of them hidden, above an empty translation
 * strip. Confirm copies the selection to the clipboard, save writes it, cancel hides everything,
 * and translate opens a translation dialog placed next to the selection. Confirm and translate
 * first announce the picture through catchSreenShot.
 */
#include "form/screenshot/ScreenShotButtons.h"

#include "form/dialog/TranslationDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

ScreenShotButtons::ScreenShotButtons(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ScreenShotButtons"));
    resize(362, 53);
    setMinimumSize(0, 0);
    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("vltMain"));
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);

    auto* titleBar = new QFrame(this);
    titleBar->setObjectName(QStringLiteral("fmTitleBarS"));
    auto* hlt = new QHBoxLayout(titleBar);
    hlt->setObjectName(QStringLiteral("hlt"));
    hlt->setSpacing(0);
    hlt->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer pushes the button frame to the right edge of the bar.
    hlt->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* buttons = new QFrame(titleBar);
    buttons->setObjectName(QStringLiteral("fnButtons"));
    buttons->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255)"));
    // The row must exist before addButton runs, because addButton adds through the frame's layout.
    auto* row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    hlt->addWidget(buttons);
    main->addWidget(titleBar);

    const QString images = QStringLiteral(":/resource/image/screenshot/");
    // The buttons appear left to right in the order of these calls.
    QPushButton* askAi = addButton(buttons, "btnAskAi", images + QStringLiteral("askAi.png"));
    askAi->setText(tr("截图问AI"));
    QFont askFont = askAi->font();
    askFont.setPointSize(10);
    askFont.setBold(true);
    askAi->setFont(askFont);
    askAi->hide();
    QPushButton* genSim =
        addButton(buttons, "btnGenSim", images + QStringLiteral("screenshot_similar.png"));
    genSim->setText(tr("生成相似图"));
    QFont simFont(QStringLiteral("Arial"), 10);
    simFont.setBold(true);
    genSim->setFont(simFont);
    genSim->hide();
    QPushButton* translate =
        addButton(buttons, "btnTranslate", images + QStringLiteral("screenshot_translate.png"));
    QPushButton* save =
        addButton(buttons, "btnSave", images + QStringLiteral("screenshot_down.png"));
    QPushButton* cancel =
        addButton(buttons, "btnCancel", images + QStringLiteral("screenshot_cancel.png"));
    QPushButton* confirm =
        addButton(buttons, "btnConfirm", images + QStringLiteral("screenshot_confirm.png"));

    auto* translation = new QFrame(this);
    translation->setObjectName(QStringLiteral("fmTranlation"));
    auto* hltTranslation = new QHBoxLayout(translation);
    hltTranslation->setObjectName(QStringLiteral("hltTranslation"));
    hltTranslation->setSpacing(0);
    const QMargins styled = hltTranslation->contentsMargins();
    // Keeps the style's top margin and drops the others.
    hltTranslation->setContentsMargins(0, styled.top(), 0, 0);
    hltTranslation->addItem(new QSpacerItem(40, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    main->addWidget(translation);

    connect(askAi, &QPushButton::clicked, this, &ScreenShotButtons::btnAskAi_clicked);
    connect(genSim, &QPushButton::clicked, this, &ScreenShotButtons::btnGenSim_clicked);
    connect(translate, &QPushButton::clicked, this, &ScreenShotButtons::btnTranslate_clicked);
    connect(save, &QPushButton::clicked, this, &ScreenShotButtons::btnSave_clicked);
    connect(cancel, &QPushButton::clicked, this, &ScreenShotButtons::btnCancel_clicked);
    connect(confirm, &QPushButton::clicked, this, &ScreenShotButtons::btnConfirm_clicked);
}

ScreenShotButtons::~ScreenShotButtons() = default;

QPushButton* ScreenShotButtons::addButton(QFrame* frame, const char* name, const QString& icon) {
    auto* button = new QPushButton(frame);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(icon));
    // frame->layout() is the row created above; a frame without a layout would give null here.
    frame->layout()->addWidget(button);
    return button;
}

void ScreenShotButtons::hideAll() {
    if (m_screen)
        m_screen->hide();
    if (m_dialog)
        m_dialog->hide();
}

void ScreenShotButtons::btnCancel_clicked() {
    hideAll();
}

void ScreenShotButtons::btnConfirm_clicked() {
    if (!m_screen)
        return;
    const QPixmap picture = m_screen->selectedPixmap();
    // The pointer refers to a local picture, so receivers must use it during the emit and not keep
    // it.
    emit catchSreenShot(ScreenShotScreen::CopyToClipboard, &picture);
    QApplication::clipboard()->setImage(picture.toImage());
    hideAll();
}

void ScreenShotButtons::btnSave_clicked() {
    // Only a save that reports success hides the overlay; otherwise the selection stays for
    // another try.
    if (m_screen && m_screen->saveSelection())
        hideAll();
}

void ScreenShotButtons::btnTranslate_clicked() {
    if (!m_screen)
        return;
    const QPixmap picture = m_screen->selectedPixmap();
    if (!m_dialog) {
        // The dialog is built on first use with the current context, and later translations reuse
        // it.
        m_dialog = std::make_unique<TranslationDialog>(
            1, context(), QStringLiteral("snapshot_ocrLanguage"),
            QStringLiteral("snapshot_tranToLanguage"), nullptr);
        m_dialog->setIconHidden(true);
        m_dialog->setPanelHidden(false);
        m_dialog->refreshI18n();
        // When the dialog asks to capture again, this slot runs once more with the current
        // selection.
        connect(m_dialog.get(), &TranslationDialog::reSnapShotTranslation, this,
                &ScreenShotButtons::btnTranslate_clicked, Qt::DirectConnection);
    }
    emit catchSreenShot(ScreenShotScreen::Translate, &picture);
    // A dialog already shown keeps its place; only a hidden one is positioned.
    if (m_dialog->isHidden()) {
        // The screen under the cursor; the overlay's own when the lookup finds none.
        QScreen* screen = ScreenShotScreen::lookupScreen(nullptr);
        const QRect s = screen ? screen->geometry() : m_screen->screenGeometry();
        const double r = screen ? screen->devicePixelRatio() : m_screen->pixelRatio();
        const QPoint start = m_screen->startPoint();
        const QPoint end = m_screen->endPoint();
        const int dw = m_dialog->width();
        const int dh = m_dialog->height();
        // The default place is 40 pixels below the selection's end; when the button host's bottom
        // plus the dialog height passes the screen height, the dialog goes above the selection's
        // start instead.
        int y = s.top() + end.y() + 40;
        QWidget* host = m_screen->buttonHost();
        if (host && host->geometry().bottom() + dh > s.height())
            y = s.top() + start.y() - dh;
        // Example on a 1920 × 1080 screen at the origin, ratio 1, with a 400-wide dialog, start
        // (100, 100) and end (300, 200): x = 300 − 400 = −100, and −100 − 400 < 0, so x becomes
        // 100; with an end x of 1500, x = 1100 stays.
        int x = int(s.left() + end.x() - dw / r);
        if (x - dw / r < 0)
            x = s.left() + start.x();
        m_dialog->move(x, y);
    }
    // The dialog is shown in every case, after the picture was announced.
    m_dialog->show();
}

// The two hidden buttons have nothing to do.
void ScreenShotButtons::btnGenSim_clicked() {}
void ScreenShotButtons::btnAskAi_clicked() {}
