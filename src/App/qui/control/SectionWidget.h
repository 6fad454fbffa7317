#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

class ClickableLabel;
class QFrame;
class QGridLayout;
class QLabel;
class QMouseEvent;
class QVBoxLayout;

/// A titled section holding a grid of clickable options, each carrying a data value.
class SectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit SectionWidget(QWidget* parent = nullptr);
    ~SectionWidget() override;

    void setTitle(const QString& title);
    void setTitleHidden(bool hidden);
    /// Hides or shows the separator line under the grid.
    void setLineHidden(bool hidden);
    /// Columns used by later additions; below 1 counts as 1.
    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }

    /// One option per label; datas is empty or holds one value per label, else nothing is added.
    void addOptions(const QStringList& labels, const QVariantList& datas = QVariantList());
    /// Puts any widget into the next free cell.
    void addGridWidget(QWidget* widget);
    /// Shows the options whose text contains the keyword (all for an empty one).
    void filterOptions(const QString& keyword);

    const QList<ClickableLabel*>& options() const { return m_options; }
    QGridLayout* grid() const { return m_grid; }

signals:
    void labelSelected(QString label, QVariant data);

public slots:
    void label_clicked(QMouseEvent* e);

private:
    void addToGrid(QWidget* widget);

    QVBoxLayout* m_layout = nullptr;
    QLabel* m_title = nullptr;
    QFrame* m_gridFrame = nullptr;
    QGridLayout* m_grid = nullptr;
    QFrame* m_line = nullptr;
    QList<ClickableLabel*> m_options;
    int m_columns = 4;
};
