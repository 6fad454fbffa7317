/*
 * A notifying test record with an int, a double, a bool, a string and a date-time string field.
 * All instances share one static reflection, so a bound widget can read and write each field by
 * name. Every change notification appends the changed field's name to changes, which the tests
 * read to tell whether a widget wrote anything.
 */
#pragma once

#include "orm/Meta_Field_DateTimeString.h"
#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_bool.h"
#include "orm/Meta_Field_double.h"
#include "orm/Meta_Field_int.h"
#include "orm/Reflection.h"
#include "orm/data/NotifyData.h"

#include <QStringList>

/// A notifying record with one field of each kind the form kit edits; counts its changes.
class NotifyForm : public NotifyData {
public:
    int count = 0;
    double ratio = 0.0;
    bool flag = false;
    QString name;
    QString when;
    QStringList changes;

    NotifyForm() {
        addListener(
            [this](const QString& field, const QVariant&, const QVariant&) { changes << field; });
    }
    // No listener is added here and the derived fields keep their in-class defaults, so a clone
    // starts with zero values and an empty changes list; only the base part comes from other.
    NotifyForm(const NotifyForm& other) : NotifyData(other) {}

    DataCore* clone() const override { return new NotifyForm(*this); }
    const Reflection* reflection() const override { return formReflection(); }

    static Reflection* formReflection() {
        // The lambda runs once, on the first call. Every instance and every test then shares this
        // reflection, so attributes set on one of its fields last until they are set again.
        static Reflection* const r = [] {
            static Reflection reflection(QStringLiteral("NotifyForm"));
            reflection.addField(new Meta_Field_int(&NotifyForm::count, QStringLiteral("count")));
            reflection.addField(new Meta_Field_double(&NotifyForm::ratio, QStringLiteral("ratio")));
            reflection.addField(new Meta_Field_bool(&NotifyForm::flag, QStringLiteral("flag")));
            reflection.addField(new Meta_Field_QString(&NotifyForm::name, QStringLiteral("name")));
            reflection.addField(
                new Meta_Field_DateTimeString(&NotifyForm::when, QStringLiteral("when")));
            return &reflection;
        }();
        return r;
    }
};
