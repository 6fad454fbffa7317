#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

/// A pager row: the item total, previous, numbered page buttons with ellipses, next and a jump
/// box; reports the chosen page.
class PageNavigator : public QWidget {
    Q_OBJECT
public:
    explicit PageNavigator(QWidget* parent = nullptr);
    ~PageNavigator() override;

    /// Lays the row out for the total and shows page 1; a page size below 1 counts as 1. A
    /// second call replaces the earlier layout.
    void setPageInfo(int total, int pageSize, int maxButtons);
    /// Clamped into 1 … page count (0 without pages); always reports the page.
    void setCurrentPage(int page);

    int currentPage() const { return m_current; }
    int pageCount() const { return m_pageCount; }
    int window() const { return m_window; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* firstButton() const { return m_first; }
    QPushButton* lastButton() const { return m_last; }
    QPushButton* leftEllipsis() const { return m_leftEllipsis; }
    QPushButton* rightEllipsis() const { return m_rightEllipsis; }
    QLineEdit* jumpBox() const { return m_jump; }
    QLabel* totalLabel() const { return m_total; }
    /// The numbered buttons in the order they were added: first, last, then the middle ones.
    QList<QPushButton*> numberedButtons() const;

signals:
    void currentPageChanged(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* pageButton(const QString& text, const QString& image = QString());
    void clearRow();

    QButtonGroup* m_group = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_leftEllipsis = nullptr;
    QPushButton* m_rightEllipsis = nullptr;
    QLabel* m_goLabel = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLineEdit* m_jump = nullptr;
    QHBoxLayout* m_row = nullptr;
    QList<QPushButton*> m_middle;
    bool m_laidOut = false;
    int m_current = 0;
    int m_window = 0;
    int m_pageCount = 0;
    bool m_leftShown = false;
    bool m_rightShown = false;
};
