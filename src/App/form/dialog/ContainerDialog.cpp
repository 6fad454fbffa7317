/*
 * A plain dialog frame with a grid layout that has no margins and no spacing. setContentWidget
 * reparents a widget into it and locks the dialog to that widget's size. The static blankTitle
 * gives any window a blank title and removes its context-help button. The 400x300 starting size
 * applies only until a content widget is set.
 */
#include "form/dialog/ContainerDialog.h"

#include <QGridLayout>
#include <QIcon>

ContainerDialog::ContainerDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ContainerDialog"));
    resize(400, 300);
    setWindowIcon(QIcon(QStringLiteral(":/logo/logo.png")));
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(QString());
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ContainerDialog::~ContainerDialog() = default;

void ContainerDialog::setContentWidget(QWidget* widget) {
    widget->setParent(this);
    gridLayout->addWidget(widget);
    // Uses the widget's geometry at the moment of the call, so the widget must already have its
    // final size; later resizes of the widget don't change the fixed dialog size.
    setFixedSize(widget->geometry().size());
}

void ContainerDialog::setBlankTitle() {
    blankTitle(this);
}

void ContainerDialog::blankTitle(QWidget* window) {
    window->setWindowTitle(QStringLiteral("  "));
    window->setWindowFlags(Qt::WindowFlags(7));
    // The previous call replaces the whole flag set, so the help-button hint can only be cleared
    // after it.
    window->setWindowFlags(window->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}
