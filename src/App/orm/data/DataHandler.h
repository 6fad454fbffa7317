#pragma once

#include "QsLog.h"
#include "orm/Meta_Field.h"
#include "orm/Reflection.h"
#include "orm/data/DatacoreUtil.h"
#include "util/DataRoot.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <functional>
#include <optional>

/// A list of data records kept in one JSON file. Every operation holds the list's own lock, so
/// the queries that change it and the readers on other threads see whole changes only. A change
/// whose file cannot be written is undone and reported as a failure.
template <typename T> class DataHandler {
public:
    DataHandler() = default;
    DataHandler(const DataHandler&) = delete;
    DataHandler& operator=(const DataHandler&) = delete;

    /// file path := data root + the relative path (which starts with "/").
    void setPath(const QString& relativePath) { setFilePath(DataRoot::dataRoot() + relativePath); }
    void setFilePath(const QString& path) {
        QMutexLocker lock(&m_mutex);
        m_path = path;
    }
    QString filePath() const {
        QMutexLocker lock(&m_mutex);
        return m_path;
    }

    /// Appends the file's records; a missing, unreadable or broken file adds nothing.
    void load() {
        QMutexLocker lock(&m_mutex);
        QString text;
        if (DatacoreUtil::readListFile(m_path, text))
            DatacoreUtil::loadList(text, m_items);
    }

    /// A copy of the records, in list order.
    QVector<T> items() const {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    int size() const {
        QMutexLocker lock(&m_mutex);
        return m_items.size();
    }
    /// Empties the list in memory only (the file stays as it is).
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_items.clear();
    }

    /// Runs the change on the records under the lock. When it reports a change the list is
    /// saved; a failed save restores the records as they were and gives false.
    bool modify(const std::function<bool(QVector<T>&)>& change) {
        QMutexLocker lock(&m_mutex);
        const QVector<T> before = m_items;
        if (!change(m_items))
            return true;
        if (DatacoreUtil::saveList(m_items, m_path)) {
            m_items = before;
            return false;
        }
        return true;
    }

    /// Appends the record under a new id, then saves; false (nothing added) when the file could
    /// not be written.
    bool add(T record) {
        return modify([&](QVector<T>& items) {
            record.id = nextId(items);
            items.append(record);
            return true;
        });
    }
    /// Appends every record under its own new id, then saves once. The ids follow one another
    /// from the list's next id, as one add after another would give them.
    bool addAll(QVector<T> records) {
        return modify([&](QVector<T>& items) {
            qint64 id = nextId(items);
            items.reserve(items.size() + records.size());
            for (T& record : records) {
                record.id = id++;
                items.append(std::move(record));
            }
            return true;
        });
    }
    /// Writes the list as it stands.
    bool save() {
        return modify([](QVector<T>&) { return true; });
    }

    /// The first record whose reflected field equals the value.
    std::optional<T> findByField(const QString& field, const QVariant& value) const {
        QMutexLocker lock(&m_mutex);
        const int at = indexByField(m_items, field, value);
        if (at < 0)
            return std::nullopt;
        return m_items.at(at);
    }
    /// Removes every record whose field equals the value and saves; with none, logs a warning
    /// and leaves list and file alone (true).
    bool removeByField(const QString& field, const QVariant& value) {
        return modify([&](QVector<T>& items) {
            const FieldMatch match(field, value);
            const auto kept = std::remove_if(items.begin(), items.end(),
                                             [&](const T& item) { return match(item); });
            const bool removed = kept != items.end();
            items.erase(kept, items.end());
            if (!removed) {
                QLOG_WARN() << QStringLiteral("指令词未找到，删除失败 - ") + field +
                                   QStringLiteral(" :") + value.toString();
            }
            return removed;
        });
    }

    /// True when a record with another id than the excluded one has the keyword, in any case.
    bool keywordExists(const QString& keyword, qint64 excludedId) const {
        QMutexLocker lock(&m_mutex);
        return keywordIn(m_items, keyword, excludedId);
    }
    static bool keywordIn(const QVector<T>& items, const QString& keyword, qint64 excludedId) {
        return std::any_of(items.cbegin(), items.cend(), [&](const T& item) {
            return item.id != excludedId && item.keyword.compare(keyword, Qt::CaseInsensitive) == 0;
        });
    }

    std::optional<T> findById(qint64 id) const {
        QMutexLocker lock(&m_mutex);
        for (const T& item : m_items) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    }
    /// Removes the first record with the id and saves; with none, logs a warning and changes
    /// nothing (true).
    bool removeById(qint64 id) {
        return modify([&](QVector<T>& items) {
            for (int i = 0; i < items.size(); ++i) {
                if (items.at(i).id == id) {
                    items.removeAt(i);
                    return true;
                }
            }
            QLOG_WARN() << QStringLiteral("指令词未找到，删除失败 - id : ") + QString::number(id);
            return false;
        });
    }

    /// The current epoch second, or one above the largest id in the list when that is later:
    /// records made within the same second still get ids of their own.
    static qint64 nextId(const QVector<T>& items) {
        qint64 id = QDateTime::currentSecsSinceEpoch();
        for (const T& item : items)
            id = std::max(id, item.id + 1);
        return id;
    }

private:
    /// Compares one reflected field with a value as DataCore::value would read it (a null or
    /// unknown field reads as an invalid QVariant), with the field looked up once for the list.
    class FieldMatch {
    public:
        FieldMatch(const QString& name, const QVariant& value)
            : m_field(T().reflection()->field(name)), m_value(value) {}
        bool operator()(const T& item) const {
            if (!m_field || m_field->isNull(&item))
                return QVariant() == m_value;
            return m_field->get(&item) == m_value;
        }

    private:
        const Meta_Field* m_field;
        const QVariant& m_value;
    };

    static int indexByField(const QVector<T>& items, const QString& field, const QVariant& value) {
        const FieldMatch match(field, value);
        for (int i = 0; i < items.size(); ++i) {
            if (match(items.at(i)))
                return i;
        }
        return -1;
    }

    mutable QMutex m_mutex;
    QVector<T> m_items;
    QString m_path;
};
