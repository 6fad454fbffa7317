#pragma once

#include <QColor>
#include <QDialog>

class QLabel;

/// The toast's frameless, always-on-top box: one line of white text on the level's colour and
/// a close area.
class ToastDlg : public QDialog {
    Q_OBJECT
public:
    ToastDlg();

    /// Colours and fills the box for the level and shows it; a visible box keeps its place.
    void showMessage(int level, const QString& text);

    /// 0 grey, 1 orange, any other level red.
    static QColor levelColor(int level);

    QLabel* messageLabel() const { return m_label; }
    QLabel* closeArea() const { return m_closeArea; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label;
    QLabel* m_closeArea;
};
