/*
 * Builds a pager whose first, last, previous, next and ellipsis buttons live as long as the
 * widget, while setPageInfo recreates the middle numbered buttons and refills the row.
 * setCurrentPage does the rest: it clamps the page, renumbers the middle buttons around it, shows
 * or hides the ellipses, marks the current button through a style property, and enables previous
 * and next. Every click, and Enter in the jump box, goes through it. Instead of connecting to
 * button signals, the widget filters its own buttons' mouse releases and the jump box's key
 * releases.
 */
#include "qui/control/PageNavigator.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

PageNavigator::PageNavigator(QWidget* parent) : QWidget(parent) {
    m_group = new QButtonGroup(this);
    m_total = new QLabel(this);
    // Previous and next show only an icon; whether they are usable is held in isCheckable, which
    // the filter reads.
    m_previous = pageButton(QString(), QStringLiteral(":/qss/pelorin/add_left.png"));
    m_next = pageButton(QString(), QStringLiteral(":/qss/pelorin/add_right.png"));
    m_first = pageButton(QString());
    m_last = pageButton(QString());
    // Only numbered buttons join the group, because setCurrentPage marks group members by
    // comparing their text with the page.
    m_group->addButton(m_first);
    m_group->addButton(m_last);
    m_leftEllipsis = pageButton(QStringLiteral("..."));
    m_rightEllipsis = pageButton(QStringLiteral("..."));
    m_goLabel = new QLabel(QCoreApplication::translate("TNotify", "前往"), this);
    m_pageLabel = new QLabel(QCoreApplication::translate("TNotify", "页"), this);
    m_jump = new QLineEdit(this);
    m_jump->setFixedSize(50, 30);
    m_jump->setAlignment(Qt::AlignCenter);
    // Typed input is limited to 1 to 10000; setCurrentPage still clamps whatever arrives.
    m_jump->setValidator(new QIntValidator(1, 10000, m_jump));
    m_jump->setStyleSheet(
        QStringLiteral("QLineEdit{border-radius: 4px;border: 1px solid #dcdfe6;}"));
    m_jump->installEventFilter(this);
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(8);
    setFixedHeight(30);
    setStyleSheet(QStringLiteral(
        "QPushButton{border: 1px solid #DCDCDC; background: #FFFFFF;border-radius: 4px;}"
        "QPushButton:hover{background: #e7e7e7;}"
        "QPushButton[currentPage=\"true\"]{background: #1A79FF;color:#FFF}"));
}

PageNavigator::~PageNavigator() = default;

QPushButton* PageNavigator::pageButton(const QString& text, const QString& image) {
    auto* button = new QPushButton(text, this);
    if (!image.isEmpty())
        button->setIcon(QIcon(image));
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    // Each button reports its release through eventFilter.
    button->installEventFilter(this);
    return button;
}

QList<QPushButton*> PageNavigator::numberedButtons() const {
    QList<QPushButton*> buttons;
    // The group holds only buttons made by pageButton, so each member is a QPushButton.
    for (QAbstractButton* button : m_group->buttons())
        buttons << static_cast<QPushButton*>(button);
    return buttons;
}

void PageNavigator::clearRow() {
    // Deleting a layout item leaves its widget, which the pager owns, alive.
    while (QLayoutItem* item = m_row->takeAt(0))
        delete item;
    // Only the middle buttons are deleted; setPageInfo adds the fixed ones back to the row.
    for (QPushButton* button : qAsConst(m_middle)) {
        m_group->removeButton(button);
        delete button;
    }
    m_middle.clear();
}

void PageNavigator::setPageInfo(int total, int pageSize, int maxButtons) {
    if (m_laidOut)
        clearRow();
    pageSize = qMax(1, pageSize);
    // Example: 95 items at 10 per page give (95 + 9) / 10 = 10 pages; a total of 0 gives 0 pages.
    m_pageCount = qMax(0, (total + pageSize - 1) / pageSize);
    // The window is the number of numbered buttons, first and last included, capped by the page
    // count. Example: 10 pages with maxButtons 7 give 7.
    m_window = qMax(0, qMin(m_pageCount, maxButtons));

    m_total->setText(QCoreApplication::translate("TNotify", "共%1条").arg(total));
    m_first->setText(QStringLiteral("1"));
    m_leftEllipsis->hide();

    m_row->addWidget(m_total);
    m_row->addWidget(m_previous);
    m_row->addWidget(m_first);
    m_row->addWidget(m_leftEllipsis);
    // A window of 7 makes five middle buttons, which setCurrentPage renumbers; a window below 3
    // makes none.
    for (int number = 2; number <= m_window - 1; ++number) {
        QPushButton* button = pageButton(QString::number(number));
        m_group->addButton(button);
        m_middle << button;
        m_row->addWidget(button);
    }
    m_row->addWidget(m_rightEllipsis);
    m_last->setText(QString::number(m_pageCount));
    // With a single page only the first button is shown.
    m_last->setHidden(m_pageCount < 2);
    m_row->addWidget(m_last);
    m_row->addWidget(m_next);
    m_row->addWidget(m_goLabel);
    m_row->addWidget(m_jump);
    m_row->addWidget(m_pageLabel);
    m_row->addStretch();
    m_laidOut = true;
    // Starting at page 1 also sets the middle buttons' texts and the ellipses.
    setCurrentPage(1);
}

void PageNavigator::setCurrentPage(int page) {
    // Example: page 12 of 10 becomes 10, and page -3 becomes 1.
    m_current = qMin(qMax(page, 1), m_pageCount);
    if (m_pageCount <= 0)
        m_current = 0;
    m_jump->setText(QString::number(m_current));

    const int w = m_window;
    const int c = m_current;
    const int n = m_pageCount;
    // Example with n 10 and w 7: h is 3, so the left ellipsis shows once c is above 4, and the
    // right one while c is below 7.
    const int h = (w - 1) / 2;
    m_leftShown = n > w && c > w - h;
    m_rightShown = n > w && c < n - h;
    int from = 2;
    int to = n - 1;
    if (m_leftShown && m_rightShown) {
        // Example: w 7 gives k 3, so page 5 shows 3 to 7 in the five middle buttons.
        const int k = w / 2;
        from = c - (k - 1);
        to = c + (k - 1);
    } else if (m_leftShown) {
        // Near the end the middle buttons show the pages just before the last: 5 to 9 for n 10 and
        // w 7.
        from = n - w + 2;
        to = n - 1;
    } else if (m_rightShown) {
        from = 2;
        to = w - 1;
    }
    // Without ellipses the page count cannot exceed the window, so 2 to n - 1 matches the middle
    // buttons exactly. The loop stops at whichever bound comes first.
    for (int i = 0; i < m_middle.size() && from + i <= to; ++i)
        m_middle.at(i)->setText(QString::number(from + i));

    m_leftEllipsis->setVisible(m_leftShown);
    m_rightEllipsis->setVisible(m_rightShown);

    // Only a button whose number equals the page gets currentPage true; with page 0 none does.
    for (QAbstractButton* button : m_group->buttons()) {
        button->setProperty("currentPage", button->text().toInt() == c ? QStringLiteral("true")
                                                                       : QStringLiteral("false"));
        // Styles by property are only looked at again when the sheet changes.
        button->setStyleSheet(QStringLiteral("/**/"));
    }

    // Both arrows are re-enabled first, then the ends disable them; with a single page both stay
    // disabled.
    for (QPushButton* button : {m_previous, m_next}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
    }
    if (c == 1) {
        m_previous->setCheckable(false);
        m_previous->setCursor(Qt::ForbiddenCursor);
    }
    if (c == n) {
        m_next->setCheckable(false);
        m_next->setCursor(Qt::ForbiddenCursor);
    }
    // Emitted on every call, even when the page did not change.
    emit currentPageChanged(c);
}

bool PageNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // Before the row is laid out there are no pages to go to.
        if (!m_laidOut)
            return false;
        const int c = m_current;
        const int w = m_window;
        if (watched == m_previous) {
            if (m_previous->isCheckable())
                setCurrentPage(c - 1);
        } else if (watched == m_next) {
            if (m_next->isCheckable())
                setCurrentPage(c + 1);
        } else if (watched == m_leftEllipsis) {
            // An ellipsis jumps by w - 2 pages, and setCurrentPage clamps the result. Example:
            // from page 5 with a window of 7, the right ellipsis asks for 10.
            setCurrentPage(c - (w - 2));
        } else if (watched == m_rightEllipsis) {
            setCurrentPage(c + (w - 2));
        } else {
            for (QAbstractButton* button : m_group->buttons()) {
                if (button == watched) {
                    setCurrentPage(button->text().toInt());
                    break;
                }
            }
        }
        // Returning false lets the button handle its release as usual.
        return false;
    }
    if (event->type() == QEvent::KeyRelease && watched == m_jump) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_laidOut)
                setCurrentPage(m_jump->text().toInt());
            // Enter is consumed here, so the line edit itself never handles it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
