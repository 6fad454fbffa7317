#pragma once

#include "qui/zwidgets/IZWidget.h"

#include <QButtonGroup>

/// A button group bound to an integer field: the field holds the id of the checked button.
class ZButtonGroup : public QButtonGroup, public IZWidget {
    Q_OBJECT
public:
    explicit ZButtonGroup(QObject* parent = nullptr);
    ~ZButtonGroup() override;

    void refresh() override;

public slots:
    void ButtonGroup_buttonClicked(int id);
};
