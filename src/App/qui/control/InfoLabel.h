#pragma once

#include <QLabel>

/// A small information icon that explains itself in its tooltip.
class InfoLabel : public QLabel {
    Q_OBJECT
public:
    explicit InfoLabel(QWidget* parent = nullptr);
    ~InfoLabel() override;
};
