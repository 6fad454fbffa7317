#pragma once

#include "qui/zwidgets/ZComboBox.h"

/// A bound combo box of 18 named colours; the field holds the colour as text.
class ZColorComboBox : public ZComboBox {
    Q_OBJECT
public:
    explicit ZColorComboBox(QWidget* parent = nullptr);
    ~ZColorComboBox() override;

    void refresh() override;

public slots:
    void ComboBox_currentTextChanged(const QString& text) override;
};
