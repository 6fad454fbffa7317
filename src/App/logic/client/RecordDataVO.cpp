/*
 * Maps each RecordDataVO member to a SQL column name and type, with a getter and setter that carry
 * the value through QVariant. The store builds its statements from this one table, and equality
 * compares two records column by column through the same table.
 */
#include "logic/client/RecordDataVO.h"

namespace {
// Builds one Column for a member pointer. The captureless lambdas decay to the plain function
// pointers that Column stores. The setter converts with QVariant::value<T>, so a variant that does
// not convert sets the member to a default-constructed value (0 or an empty string).
template <typename T, T RecordDataVO::*member>
RecordDataVO::Column column(const char* name, const char* sqlType) {
    return RecordDataVO::Column{
        name, sqlType,
        [](const RecordDataVO& record) { return QVariant::fromValue(record.*member); },
        [](RecordDataVO& record, const QVariant& value) { record.*member = value.value<T>(); }};
}
} // namespace

const std::array<RecordDataVO::Column, RecordDataVO::kColumnCount>& RecordDataVO::columns() {
    // A function-local static, built once on the first call. Its order is the mapping order
    // callers rely on, and its entry count has to match kColumnCount.
    static const std::array<Column, kColumnCount> table{{
        column<qint32, &RecordDataVO::id>("id", "INTEGER"),
        column<QString, &RecordDataVO::duration>("duration", "TEXT"),
        column<QString, &RecordDataVO::content>("content", "TEXT"),
        column<QString, &RecordDataVO::code>("code", "TEXT"),
        column<QString, &RecordDataVO::filePath>("filePath", "TEXT"),
        column<qint64, &RecordDataVO::createTime>("createTime", "INTEGER"),
        column<QString, &RecordDataVO::title>("title", "TEXT"),
        column<QString, &RecordDataVO::attendees>("attendees", "TEXT"),
        column<QString, &RecordDataVO::summary>("summary", "TEXT"),
        column<qint32, &RecordDataVO::deleteFlag>("deleteFlag", "INTEGER"),
        column<QString, &RecordDataVO::ossPath>("ossPath", "TEXT"),
        column<qint32, &RecordDataVO::status>("status", "INTEGER"),
    }};
    return table;
}

bool RecordDataVO::operator==(const RecordDataVO& other) const {
    for (const Column& c : columns()) {
        if (c.get(*this) != c.get(other))
            return false;
    }
    return true;
}
