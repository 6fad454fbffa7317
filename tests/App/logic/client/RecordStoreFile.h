#pragma once

// The record store's file read and written beside the store, on a connection of the test's own.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

namespace recordstoretest {

/// Runs statements on a connection of the test's own and gives the first column of each row.
inline QStringList onOwnConnection(const QString& path, const QStringList& statements) {
    QStringList rows;
    const QString name = QStringLiteral("record-store-test");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
            while (query.next())
                rows << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace recordstoretest
