#pragma once

#include "qui/zwidgets/IZWidget.h"

#include <QCheckBox>

/// A check box bound to one field: checked for a non-zero value, writes 1 or 0.
class ZCheckBox : public QCheckBox, public IZWidget {
    Q_OBJECT
public:
    explicit ZCheckBox(QWidget* parent = nullptr);
    ~ZCheckBox() override;

    void refresh() override;

public slots:
    void CheckBox_stateChanged(int state);

private:
    bool m_updating = false;
};
