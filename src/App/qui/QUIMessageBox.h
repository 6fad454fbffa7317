#pragma once

#include <QDialog>

#include <memory>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;

/// The program's own frameless modal message box: information, question or error, optionally
/// closing itself after a count-down.
class QUIMessageBox : public QDialog {
    Q_OBJECT
public:
    /// The result of "btnOk" (QMessageBox::Yes).
    static constexpr int Confirmed = 16384;
    /// The result of "btnCancel" and the close button (QMessageBox::No).
    static constexpr int Refused = 65536;

    explicit QUIMessageBox(QWidget* parent = nullptr);
    ~QUIMessageBox() override;

    /// One shared box for the whole program, made on first use; nothing in the program uses it.
    static QUIMessageBox* instance();

    int closeSeconds() const { return m_closeSec; }

public slots:
    void initControl();
    void initForm();
    void checkSec();
    void on_btnOk_clicked();
    void on_btnMenu_Close_clicked();
    void setMessage(const QString& msg, int type, int closeSec);
    void setMessage(const QString& msg, int type) { setMessage(msg, type, 0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int m_closeSec = 0;
    int m_ticks = 0;
    QTimer* m_timer = nullptr;

    QVBoxLayout* verticalLayout1 = nullptr;
    QWidget* widgetTitle = nullptr;
    QHBoxLayout* horizontalLayout3 = nullptr;
    QLabel* labIco = nullptr;
    QLabel* labTitle = nullptr;
    QLabel* labTime = nullptr;
    QWidget* widgetMenu = nullptr;
    QHBoxLayout* horizontalLayout4 = nullptr;
    QPushButton* btnMenu_Close = nullptr;
    QWidget* widgetMain = nullptr;
    QVBoxLayout* verticalLayout2 = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout4 = nullptr;
    QHBoxLayout* horizontalLayout1 = nullptr;
    QLabel* labInfo = nullptr;
    QHBoxLayout* horizontalLayout2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    /// The type icon: outside the widget tree, never shown; its style follows the type.
    std::unique_ptr<QLabel> labIcoMain;
};
