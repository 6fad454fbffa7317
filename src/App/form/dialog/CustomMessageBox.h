#pragma once

#include <QDialog>
#include <QString>

/// A small non-modal question with OK and cancel that reports the choice once and deletes
/// itself when it closes.
class CustomMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit CustomMessageBox(const QString& text, QWidget* parent = nullptr);
    ~CustomMessageBox() override;

signals:
    void resultChosen(bool accepted);

public slots:
    void onOkClicked();
    void onCancelClicked();
};
