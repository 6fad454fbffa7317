/*
 * Builds a titled section as a vertical stack: the title label, a frame holding a grid layout, and
 * a sunken separator line. Options are ClickableLabels placed into grid cells in row-major order.
 * Each cell is worked out from how many items the grid already holds and the current column count.
 * Clicking an option re-emits its text and attached data as labelSelected. filterOptions hides the
 * options whose text lacks a keyword and leaves every other grid widget alone.
 */
#include "qui/control/SectionWidget.h"

#include "qui/control/ClickableLabel.h"

#include "QsLog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

SectionWidget::SectionWidget(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SectionWidget"));
    resize(400, 300);
    setWindowTitle(QString());

    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_layout->setSpacing(5);
    m_layout->setContentsMargins(20, 0, 20, 20);

    m_title = new QLabel(QStringLiteral("Title"), this);
    m_title->setObjectName(QStringLiteral("lbSectionTitle"));
    m_layout->addWidget(m_title);

    m_gridFrame = new QFrame(this);
    m_gridFrame->setObjectName(QStringLiteral("gridFrame"));
    m_grid = new QGridLayout(m_gridFrame);
    m_grid->setObjectName(QStringLiteral("glt"));
    m_grid->setSpacing(15);
    m_grid->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 gives the grid frame all spare vertical space, while the title and line
    // keep their natural heights.
    m_layout->addWidget(m_gridFrame, 1);

    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_layout->addWidget(m_line);
}

SectionWidget::~SectionWidget() = default;

void SectionWidget::setTitle(const QString& title) {
    m_title->setText(title);
}

void SectionWidget::setTitleHidden(bool hidden) {
    m_title->setHidden(hidden);
}

void SectionWidget::setLineHidden(bool hidden) {
    m_line->setHidden(hidden);
}

void SectionWidget::setColumnCount(int columns) {
    // The cell of an addition divides by the column count.
    m_columns = qMax(1, columns);
}

void SectionWidget::addOptions(const QStringList& labels, const QVariantList& datas) {
    // An empty datas list is allowed and leaves every option without data; any other size must
    // equal the label count, or nothing at all is added.
    if (!datas.isEmpty() && datas.size() != labels.size()) {
        QLOG_WARN() << "SectionWidget addOptions 传入参数labels  和 datas 数量不一致!";
        return;
    }
    for (int i = 0; i < labels.size(); ++i) {
        auto* option = new ClickableLabel(this);
        // Options are recorded in m_options in creation order, so options() also lists the ones a
        // filter has hidden.
        m_options.append(option);
        if (!datas.isEmpty())
            option->setCustomData(datas.at(i));
        option->setText(labels.at(i));
        addToGrid(option);
        connect(option, &ClickableLabel::clicked, this, &SectionWidget::label_clicked);
    }
}

void SectionWidget::addGridWidget(QWidget* widget) {
    if (widget)
        addToGrid(widget);
}

void SectionWidget::addToGrid(QWidget* widget) {
    // The next cell index is the grid's item count, which includes widgets added through
    // addGridWidget. With 4 columns and 5 items present, the new widget goes to row 5 / 4 = 1,
    // column 5 % 4 = 1.
    const int cell = m_grid->count();
    m_grid->addWidget(widget, cell / m_columns, cell % m_columns);
}

void SectionWidget::filterOptions(const QString& keyword) {
    // Only ClickableLabels are filtered; any other widget placed in the grid is skipped and stays
    // visible.
    for (int i = 0; i < m_grid->count(); ++i) {
        auto* option = qobject_cast<ClickableLabel*>(m_grid->itemAt(i)->widget());
        if (!option)
            continue;
        // QString::contains is case-sensitive here, so "Eng" matches "English" but "eng" does not.
        option->setVisible(keyword.isEmpty() || option->text().contains(keyword));
    }
}

void SectionWidget::label_clicked(QMouseEvent* e) {
    Q_UNUSED(e);
    // The label is recovered from sender(); a call that did not come from a ClickableLabel signal
    // emits nothing.
    auto* option = qobject_cast<ClickableLabel*>(sender());
    if (!option)
        return;
    emit labelSelected(option->text(), option->customData());
}
