#pragma once

#include "qui/zwidgets/IZWidget.h"

#include <QDateTimeEdit>

/// A date-time editor bound to a date-time text field; disabled until it is bound.
class ZDateTimeEdit : public QDateTimeEdit, public IZWidget {
    Q_OBJECT
public:
    explicit ZDateTimeEdit(QWidget* parent = nullptr);
    ~ZDateTimeEdit() override;

    void refresh() override;

public slots:
    void DateTimeEdit_dateTimeChanged(const QDateTime& dateTime);

private:
    /// The field's rule, as "KEY|VALUE|…" pairs: DATETIMECHECK|LESSNOW caps it an hour ahead.
    void applyRule(const QString& rule);
};
