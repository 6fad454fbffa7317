#pragma once

#include <QString>
#include <QVariant>

class ContextContainer;

/// Settings reads of the floating windows: the bound device's record, or, before a device is
/// bound, the values of a new pointer record (nothing is written then).
namespace FloatingSettings {

/// The named field of the bound record, else of a new pointer record.
QVariant value(const ContextContainer& container, const QString& field);
/// The bound record's kind (0 pointer, 1 mouse, 2 base), else 0.
int kind(const ContextContainer& container);
/// Whether a record is bound that writes can go to.
bool hasRecord(const ContextContainer& container);

} // namespace FloatingSettings
