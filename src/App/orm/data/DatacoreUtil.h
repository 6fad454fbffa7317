#pragma once

#include "DataCore.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <algorithm>
#include <type_traits>

/// Moves whole lists of data objects between memory and JSON text or files.
/// Lists may hold objects or pointers to them; null pointers are skipped.
/// The save and load operations return true on failure.
class DatacoreUtil {
public:
    /// "[" objects joined by "," "]", each in its percent-encoded JSON form.
    template <typename List> static QByteArray listToJson(const List& list) {
        QByteArray out("[");
        appendObjects(list, out);
        out.append(']');
        return out;
    }

    /// Appends "[" inner arrays joined by "," "]"; out is not cleared first.
    template <typename ListOfLists>
    static void listOfListsToJson(const ListOfLists& lists, QByteArray& out) {
        out.append('[');
        bool first = true;
        for (const auto& inner : lists) {
            if (!first)
                out.append(',');
            first = false;
            out.append(listToJson(inner));
        }
        out.append(']');
    }

    /// Writes the list file, replacing the old one only when the whole text was written.
    template <typename List> static bool saveList(const List& list, const QString& path) {
        return writeFile(listToJson(list), path, true);
    }

    template <typename ListOfLists>
    static bool saveListOfLists(const ListOfLists& lists, const QString& path) {
        QByteArray text;
        listOfListsToJson(lists, text);
        return writeFile(text, path, false);
    }

    /// Appends the objects of a JSON array text; stops at the first object of another class
    /// (tells the user) and returns true then.
    template <typename T> static bool loadList(const QString& text, QVector<T>& list) {
        const QJsonDocument document = parse(text);
        const QString expected = T().entityType();
        if (!document.isArray())
            return false;
        const QJsonArray array = document.array();
        list.reserve(list.size() + array.size());
        for (const QJsonValue& element : array) {
            if (!element.isObject())
                continue;
            const QJsonObject object = element.toObject();
            const QString actual = object.value(QStringLiteral("entityType")).toString();
            if (actual != expected) {
                reportTypeMismatch(actual, expected);
                return true;
            }
            T item;
            item.fromJson(object);
            list.append(item);
        }
        return false;
    }

    /// Reads a list file of the program's own. False for a missing or empty file, and for one
    /// that does not parse as JSON: that one is reported once, its entries are not used, and
    /// the next write keeps it as "<name>.bad-<time>" first.
    static bool readListFile(const QString& path, QString& text);

    /// The first element whose id equals the given one, or null.
    template <typename T> static T* findById(const QVector<T*>& list, int id) {
        for (T* item : list) {
            if (item && qint64(item->id) == qint64(id))
                return item;
        }
        return nullptr;
    }

    /// Position of the first element with the same id, or -1 (also for a null element).
    template <typename T> static int indexOf(const QVector<T*>& list, const T* element) {
        if (!element)
            return -1;
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i) && list.at(i)->id == element->id)
                return i;
        }
        return -1;
    }

    /// Sorts by the lower-cased text of one field, "Default" entries first; descending reverses
    /// the whole result. Elements must not be null.
    template <typename T>
    static void sortByField(QVector<T*>& list, const QString& fieldName, bool ascending) {
        QVector<QPair<QString, T*>> keyed;
        keyed.reserve(list.size());
        for (T* item : list)
            keyed.append(qMakePair(sortKey(item, fieldName), item));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return lessForSort(a.first, b.first);
        });
        for (int i = 0; i < keyed.size(); ++i)
            list[i] = keyed.at(i).second;
        if (!ascending)
            std::reverse(list.begin(), list.end());
    }

    /// The message shown for a list element of the wrong class.
    static QString typeMismatchText(const QString& actual, const QString& expected);

private:
    template <typename T> static const DataCore* asCore(const T& item, std::true_type /*pointer*/) {
        return item;
    }
    template <typename T>
    static const DataCore* asCore(const T& item, std::false_type /*pointer*/) {
        return &item;
    }

    template <typename List> static void appendObjects(const List& list, QByteArray& out) {
        bool first = true;
        for (const auto& item : list) {
            const DataCore* core = asCore(item, std::is_pointer<std::decay_t<decltype(item)>>());
            if (!core)
                continue;
            if (!first)
                out.append(',');
            first = false;
            out.append(core->toJson(true));
        }
    }

    static QJsonDocument parse(const QString& text);
    static bool writeFile(const QByteArray& text, const QString& path, bool logFailure);
    static void reportTypeMismatch(const QString& actual, const QString& expected);
    static QString sortKey(const DataCore* item, const QString& fieldName);
    static bool lessForSort(const QString& a, const QString& b);
};
