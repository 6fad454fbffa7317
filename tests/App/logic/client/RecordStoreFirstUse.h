#pragma once

// What the record store's first-use programs share: Qt's own messages, the file's schema read
// on a connection of the test's own, and record queries sent through the page bridge.

#include "RecordStoreFile.h"
#include "TestView.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include "logic/businessLogic/cefProxy/CefProxy.h"
#include "util/AppHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace recordstoretest {

/// Keeps every message Qt writes (the SQL module's thread warnings among them) while it lives.
using QtMessages = testsupport::LogCapture::QtMessages;

/// The record store's file under this program's data root, whether or not it is open yet.
inline QString recordFile() {
    return AppHelper::instance()->GetAppDataPath() + QStringLiteral("/db/record.db");
}

/// Runs statements on the store's file on a connection of the test's own.
inline QStringList onOwnConnection(const QStringList& statements) {
    return onOwnConnection(recordFile(), statements);
}

/// Names of the file's tables and indexes.
inline QStringList schemaNames() {
    return onOwnConnection({QStringLiteral("SELECT name FROM sqlite_master")});
}

/// A page view wired to the program's one bridge.
class BridgeView {
public:
    BridgeView() {
        QObject::connect(&m_view, &TestView::cefQueryRequest, CefProxy::instance(),
                         &CefProxy::onQCefQueryProxy);
    }

    /// Sends the request as a page does and gives the answer's JSON; empty when none came.
    QJsonObject ask(const QString& request) {
        const int before = m_view.answers().size();
        m_view.send(request, ++m_id);
        if (!testsupport::waitUntil([&] { return m_view.answers().size() > before; }, 30000))
            return {};
        const QString response = m_view.answers().at(before).query.response();
        return QJsonDocument::fromJson(response.toUtf8()).object();
    }

private:
    TestView m_view;
    int64_t m_id = 0;
};

/// The list's data, which the answer carries as JSON text.
inline QJsonObject listData(const QJsonObject& answer) {
    return QJsonDocument::fromJson(answer.value(QStringLiteral("data")).toString().toUtf8())
        .object();
}

} // namespace recordstoretest
