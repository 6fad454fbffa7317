/*
 * Declares the button bar. Its slots react to its buttons, and its signal `catchSreenShot` carries
 * an action type and a picture pointer to the overlay, which re-emits it. The overlay is handed in
 * through `setScreen`, and the bar owns its translation dialog.
 */
#pragma once

#include "device/ContextContainer.h"
#include "form/screenshot/ScreenShotScreen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QPushButton;
class TranslationDialog;

/// The button bar under a finished screenshot selection: translate, save, cancel, confirm.
class ScreenShotButtons : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    explicit ScreenShotButtons(QWidget* parent = nullptr);
    /// Deletes the translation dialog with the bar.
    ~ScreenShotButtons() override;

    void setScreen(ScreenShotScreen* screen) { m_screen = screen; }
    TranslationDialog* translationDialog() const { return m_dialog.get(); }

signals:
    void catchSreenShot(ScreenShotScreen::ActionType type, const QPixmap* image);

public slots:
    void btnCancel_clicked();
    void btnSave_clicked();
    void btnConfirm_clicked();
    void btnTranslate_clicked();
    void btnGenSim_clicked();
    void btnAskAi_clicked();

private:
    void hideAll();
    QPushButton* addButton(QFrame* frame, const char* name, const QString& icon);

    // QPointer turns null once the overlay is destroyed, so the bar never keeps a dangling
    // overlay.
    QPointer<ScreenShotScreen> m_screen;
    std::unique_ptr<TranslationDialog> m_dialog;
};
