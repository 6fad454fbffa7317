#include "qui/ToastDlg.h"

#include "LangHelper.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {
QString title() {
    return LangHelper::getUIString(QStringLiteral("ts"), QStringLiteral("提示!"));
}
} // namespace

ToastDlg::ToastDlg()
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(this)), m_closeArea(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    m_label->setStyleSheet(QStringLiteral("color: white; background:transparent"));
    layout->addWidget(m_label, 1);
    m_closeArea->setStyleSheet(QStringLiteral("background:transparent"));
    layout->addWidget(m_closeArea, 0);
    m_closeArea->installEventFilter(this);
    // A notice must never take the keyboard from the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(title());
}

QColor ToastDlg::levelColor(int level) {
    switch (level) {
    case 0:
        return QColor(153, 153, 153, 200);
    case 1:
        return QColor(254, 170, 51, 200);
    default:
        return QColor(255, 81, 81, 200);
    }
}

void ToastDlg::showMessage(int level, const QString& text) {
    QPalette colours = palette();
    colours.setBrush(QPalette::All, QPalette::Window, levelColor(0));
    colours.setBrush(QPalette::All, QPalette::Window, levelColor(level));
    setPalette(colours);
    m_label->setText(text);
    // The texts may have changed language since the last notice.
    setWindowTitle(title());
    // Changing the flags of a visible window would hide it; they hold the hint already.
    if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // From hidden the box takes the size of its new text; QDialog then centres it on the
    // screen under the pointer. A visible box is neither moved nor resized.
    if (!isVisible())
        adjustSize();
    show();
}

bool ToastDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_closeArea && event->type() == QEvent::MouseButtonRelease)
        accept();
    return QDialog::eventFilter(watched, event);
}
