/*
 * Creates the ZTabBar as a child with mouse tracking and sets the triangular tab shape.
 */
#include "qui/ZTabWidget.h"

#include "qui/ZTabBar.h"

ZTabWidget::ZTabWidget(QWidget* parent) : QTabWidget(parent) {
    m_bar = new ZTabBar(this);
    m_bar->setObjectName(QStringLiteral("ZTabBar"));
    setTabShape(QTabWidget::Triangular);
    m_bar->setMouseTracking(true);
}
