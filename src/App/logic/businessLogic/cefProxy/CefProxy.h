#pragma once

#include "IDistributor.h"
#include "form/webview/QCefQuery.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <cstdint>

/// The one receiver of page queries and method calls: finds the handler, runs it on the GUI
/// thread or a worker thread of its own, and answers the sending view.
class CefProxy : public QObject {
    Q_OBJECT
public:
    static CefProxy* instance();

    /// The name part and the parameters of a request text, as handlers receive them.
    struct ParsedRequest {
        QString name;
        QMap<QString, QVariant> params;
    };
    static ParsedRequest parseRequest(const QString& request);

public slots:
    void onMethodProxy(int browserId, int64_t frameId, QString method, QVariantList arguments);
    void onQCefQueryProxy(int browserId, int64_t frameId, QCefQuery query);

private:
    CefProxy();
    /// Runs the handler and answers the view from whichever thread calls it.
    static void runQuery(QCefQuery query, const IDistributor::EntryPtr& entry,
                         QMap<QString, QVariant> params, const QPointer<QObject>& view);
    /// Invokes "responseQCefQuery" on the view, on the GUI thread, if the view still exists.
    static void answer(const QPointer<QObject>& view, const QCefQuery& query);
};
