#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

/// The purple badge that tells, for a moment, which voice function a device key now starts.
class MouseKeyStatusWidget : public QWidget, public ContextContainer {
    Q_OBJECT
public:
    explicit MouseKeyStatusWidget(QWidget* parent = nullptr);
    ~MouseKeyStatusWidget() override;

    /// The text, and the picture of a voice function kind: 0 search, 1 typing, 2 translation;
    /// another kind keeps the picture.
    void setFunctionIcon(int kind, const QString& text);
    /// 40 pixels in from the right and bottom of the available area of the screen under the
    /// cursor.
    void placeAtCorner();
    /// The top-left that gives a window of the size in an available area.
    static QPoint cornerPlacement(const QRect& area, const QSize& size);

    QLabel* textLabel() const { return m_label; }
    QLabel* iconLabel() const { return m_labelIcon; }

private:
    QVBoxLayout* m_verticalLayout = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_labelIcon = nullptr;
};
