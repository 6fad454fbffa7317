#pragma once

#include "qui/control/WithCustomData.h"

#include <QWidget>

class ClickableLabel;
class InfoLabel;
class QCheckBox;
class QHBoxLayout;
class QMouseEvent;

/// A check-box row that can carry clickable texts and information icons after the box.
class CheckBoxItem : public QWidget, public WithCustomData {
    Q_OBJECT
public:
    explicit CheckBoxItem(QWidget* parent = nullptr);
    ~CheckBoxItem() override;

    void setText(const QString& text);
    void hideCheckBox();
    QCheckBox* checkBox() const { return m_checkBox; }
    /// Appended after the earlier additions.
    ClickableLabel* addClickableLabel(const QString& text);
    InfoLabel* addInfoLabel(const QString& tooltip, int duration);

signals:
    void checkItem_checkStateChanged(int state);
    void checkItem_labelClick(QMouseEvent* e);

public slots:
    void checkBoxStateChanged(int state);
    void clickableLabelClick(QMouseEvent* e);

private:
    /// Inserts before the closing spacer.
    void append(QWidget* widget);

    QHBoxLayout* m_layout = nullptr;
    QCheckBox* m_checkBox = nullptr;
};
