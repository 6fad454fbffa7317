#include "qui/ZTabBar.h"

ZTabBar::ZTabBar(QWidget* parent) : QTabBar(parent) {}

ZTabBar::~ZTabBar() = default;
