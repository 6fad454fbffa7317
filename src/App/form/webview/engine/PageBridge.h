#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

class QWebEnginePage;

/// The object a page sees on its web channel as "CallBridge": page queries, method calls and
/// draggable-region reports come in, query answers and events go out. Only the program's own
/// pages may query or call methods; the page's current address is tested at each call, and
/// its verdict kept until the address changes or another load starts.
class PageBridge : public QObject {
    Q_OBJECT
    /// The page submits a query by writing [request text, id] here. A property write is a
    /// channel message that gets no reply, where a method call gets one: a query costs one
    /// message each way, as a plain call does, the answer being the only one back. Reads give
    /// nothing; the change signal is never raised.
    Q_PROPERTY(
        QVariant submittedQuery READ submittedQuery WRITE submitQuery NOTIFY submittedQueryChanged)
public:
    explicit PageBridge(QWebEnginePage* page, QObject* parent = nullptr);

    /// Hands a query answer to the page (the shim calls onSuccess or onFailure once).
    void answer(qint64 id, bool success, const QString& response, int error);
    /// Raises an event for the page's listeners of that name.
    void raiseEvent(const QString& name, const QVariantList& arguments);

    /// A query of the page: answered through `answer`, or refused at once.
    void query(const QString& request, double id);
    QVariant submittedQuery() const { return QVariant(); }
    /// Written by the page: [request text, id]; anything else is logged and dropped.
    void submitQuery(const QVariant& submitted);

    /// Called by the page.
    Q_INVOKABLE void cancelQuery(double id);
    Q_INVOKABLE void invokeMethod(const QString& method, const QVariantList& arguments);
    /// Rectangles [x, y, width, height] in CSS pixels of the viewport.
    Q_INVOKABLE void reportRegions(const QVariantList& draggable, const QVariantList& nonDraggable);

signals:
    void submittedQueryChanged();
    /// To the page.
    void queryAnswered(double id, bool success, const QString& response, int error);
    void eventRaised(const QString& name, const QVariantList& arguments);

    /// To the view.
    void queryRequested(const QString& request, qint64 id);
    void queryCancelled(qint64 id);
    void methodInvoked(const QString& method, const QVariantList& arguments);
    void regionsReported(const QVariantList& draggable, const QVariantList& nonDraggable);

private:
    /// False, with the warning line, when the page is not one of the program's own.
    bool allowed() const;

    QWebEnginePage* m_page;
    /// The address last tested and its verdict; empty before the first call of each load.
    mutable QUrl m_testedUrl;
    mutable bool m_testedOwn = false;
};
