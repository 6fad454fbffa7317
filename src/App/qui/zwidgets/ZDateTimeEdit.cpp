/*
 * Shows a bound date-time text field in an editor and writes each edit back as text in one fixed
 * format. Refresh reads the field through its descriptor with signals blocked, so only changes
 * made after it reach the field.
 */
#include "qui/zwidgets/ZDateTimeEdit.h"

#include "orm/Meta_Field.h"

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

ZDateTimeEdit::ZDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent) {
    setDisplayFormat(kFormat);
    setEnabled(false);
    // Until the first refresh nothing the editor shows is a user's choice.
    blockSignals(true);
    connect(this, &QDateTimeEdit::dateTimeChanged, this,
            &ZDateTimeEdit::DateTimeEdit_dateTimeChanged);
}

ZDateTimeEdit::~ZDateTimeEdit() = default;

void ZDateTimeEdit::refresh() {
    blockSignals(true);
    if (!isBound()) {
        setEnabled(false);
        blockSignals(false);
        return;
    }
    setEnabled(true);
    setCalendarPopup(true);
    if (Meta_Field* field = descriptor()) {
        applyRule(field->attribute(QString()));
        const QString stored = field->get(object()).toString();
        // A date-only text is the fallback and is shown at 00:00:00; if neither form parses, the
        // editor keeps what it showed.
        QDateTime shown = QDateTime::fromString(stored, kFormat);
        if (!shown.isValid())
            shown = QDateTime(QDate::fromString(stored, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (shown.isValid())
            setDateTime(shown);
    }
    blockSignals(false);
}

void ZDateTimeEdit::applyRule(const QString& rule) {
    if (rule.isEmpty())
        return;
    const QStringList parts = rule.split(QLatin1Char('|'));
    // Steps over KEY|VALUE pairs, and a trailing key without a value is ignored.
    // DATETIMECHECK|LESSNOW sets the maximum to now plus 3600000 ms, fixed at refresh time.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts.at(i).toUpper() == QLatin1String("DATETIMECHECK") &&
            parts.at(i + 1).toUpper() == QLatin1String("LESSNOW"))
            setMaximumDateTime(QDateTime::currentDateTime().addMSecs(3600000));
    }
}

void ZDateTimeEdit::DateTimeEdit_dateTimeChanged(const QDateTime& dateTime) {
    writeText(dateTime.toString(kFormat));
}
