/*
 * Lays out the window's top row as a horizontal row. The row holds the left corner widget, then a
 * column with an optional top widget above the tab bar row, then the right corner widget. The
 * setters hand each widget to adopt, which takes out and hides the one it replaces. They then
 * place the new widget and call setUpLayout. Tab bar signals are re-emitted as the row's own,
 * while mouse moves and double clicks on the row go to the main window.
 */
#include "qui/ExTabBar.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "qui/MainWindowAccess.h"
#include "util/iconhelper.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

ExTabBar::ExTabBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setContentsMargins(0, 0, 0, 0);
    setMouseTracking(true);
    m_mainRow = new QHBoxLayout(this);
    m_mainRow->setSpacing(0);
    m_mainRow->setContentsMargins(0, 0, 0, 0);
    m_barColumn = new QVBoxLayout();
    m_barColumn->setSpacing(0);
    m_barColumn->setContentsMargins(0, 0, 0, 0);
    m_mainRow->addLayout(m_barColumn, 1);
    m_barRow = new QHBoxLayout();
    m_barRow->setSpacing(0);
    m_barRow->setContentsMargins(0, 0, 40, 0);
    m_barColumn->addLayout(m_barRow);

    m_addButton = new QPushButton(this);
    m_addButton->setToolTip(LangHelper::getUIString(QStringLiteral("i18n_add_your_ai_model"),
                                                    QStringLiteral("添加您的AI大模型")));
    if (Configurations::get()->appConfig.language == QLatin1String("en"))
        m_addButton->setStyleSheet(QStringLiteral(
            "\n            QToolTip {\n            font-family: 'Poppins';\n            }"));
    IconHelper::setIcon(m_addButton, QChar(0xE93D), 36);
    m_addButton->installEventFilter(this);
    // Hidden until setAddButtonVisible shows it. The expanding spacer after it keeps the tab bar
    // and the button at the row's left.
    m_addButton->hide();
    m_barRow->addWidget(m_addButton);
    m_barRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QWidget* ExTabBar::adopt(QWidget* widget, QWidget* old, QLayout* layout) {
    if (old) {
        layout->removeWidget(old);
        old->hide();
    }
    if (widget && widget->parentWidget() != this)
        widget->setParent(this);
    return widget;
}

void ExTabBar::setCornerWidget(QWidget* widget, Qt::Corner corner) {
    // The Qt::Corner values 1 (top right) and 3 (bottom right) have the low bit set, so the four
    // corners map onto two slots. For example, TopRightCorner goes to m_right and BottomLeftCorner
    // (2) goes to m_left.
    const bool right = (int(corner) & 1) != 0;
    QWidget*& slot = right ? m_right : m_left;
    slot = adopt(widget, slot, m_mainRow);
    if (slot) {
        slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Right widgets go after the tab bar column, and left ones go at index 0, before it.
        if (right)
            m_mainRow->addWidget(slot);
        else
            m_mainRow->insertWidget(0, slot);
        slot->show();
    }
    setUpLayout();
}

QWidget* ExTabBar::cornerWidget(Qt::Corner corner) const {
    return (int(corner) & 1) != 0 ? m_right : m_left;
}

void ExTabBar::setTabBar(QTabBar* bar) {
    if (m_tabBar) {
        m_barRow->removeWidget(m_tabBar);
        m_tabBar->hide();
        // Drops every connection from the old bar to this row, so it no longer drives
        // currentChanged or exTabBarClicked.
        disconnect(m_tabBar, nullptr, this, nullptr);
    }
    m_tabBar = bar;
    if (bar) {
        if (bar->parentWidget() != this)
            bar->setParent(this);
        m_barRow->insertWidget(0, bar);
        bar->show();
        connect(bar, &QTabBar::currentChanged, this, &ExTabBar::tabBarCurrentChanged);
        connect(
            bar, &QTabBar::tabBarClicked, this, [this](int index) { emit exTabBarClicked(index); },
            Qt::DirectConnection);
    }
    setUpLayout();
}

void ExTabBar::setTopWidget(QWidget* widget) {
    m_top = adopt(widget, m_top, m_barColumn);
    if (m_top) {
        m_barColumn->insertWidget(0, m_top);
        m_top->show();
    }
    setUpLayout();
}

void ExTabBar::setAddButtonVisible(bool visible) {
    m_addButton->setVisible(visible);
}

void ExTabBar::tabBarCurrentChanged(int index) {
    emit currentChanged(index);
}

void ExTabBar::handleUpdate() {
    setUpLayout();
}

void ExTabBar::setUpLayout() {
    QLOG_TRACE() << "TabBarWrapper::setUpLayout";
    // Only schedules a repaint and logs sizes; the layouts place the widgets themselves.
    update();
    QLOG_TRACE() << "layout size:" << m_mainRow->sizeHint() << "ExTabBar size:" << sizeHint()
                 << "margin:" << m_mainRow->contentsMargins() << "spacing:" << m_mainRow->spacing();
    if (m_left)
        QLOG_TRACE() << "left corner widget size:" << m_left->size();
}

QSize ExTabBar::sizeHint() const {
    // Uses the widgets' current geometry, not their size hints. Example: left 100x30, right 80x30,
    // top 200x10 and bar 300x28 give 100+80+300 = 480 wide and max(30, 10+28) = 38 high.
    const auto size = [](const QWidget* w) { return w ? w->geometry().size() : QSize(0, 0); };
    const QSize left = size(m_left);
    const QSize right = size(m_right);
    const QSize top = size(m_top);
    const QSize bar = size(m_tabBar);
    return QSize(left.width() + right.width() + qMax(top.width(), bar.width()),
                 qMax(qMax(left.height(), right.height()), top.height() + bar.height()));
}

bool ExTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_addButton && event->type() == QEvent::Enter) {
        // On entering the button, shows the tooltip at once at the pointer. The base filter still
        // runs, so the event is not consumed.
        const QPoint global = static_cast<QEnterEvent*>(event)->globalPos();
        QToolTip::showText(global, m_addButton->toolTip(), this);
    }
    return QWidget::eventFilter(watched, event);
}

void ExTabBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // A left double click is consumed here to maximise or restore the window; other buttons go to
    // the base handler.
    if (event->button() == Qt::LeftButton) {
        mainwindowaccess::toggleMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ExTabBar::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is on, so this also receives moves with no button pressed. All moves are
    // forwarded, and the base handler is not called.
    mainwindowaccess::forwardMouseEvent(event);
}
