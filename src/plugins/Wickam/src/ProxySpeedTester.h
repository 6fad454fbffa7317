#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <memory>

class IEngine;

/// Times the speech engine's connection directly and through each proxy of the list, one
/// entry after the other, and reports once at the end.
class ProxySpeedTester : public QObject {
    Q_OBJECT
public:
    /// Limit of one attempt: a proxy that accepts and never answers records -1.
    static constexpr int kAttemptLimitMs = 10000;
    static constexpr int kPauseMs = 500;

    /// The run starts from the event loop, once the creator has connected.
    explicit ProxySpeedTester(QObject* parent = nullptr);
    ~ProxySpeedTester() override;

    /// The attempt step: a fresh engine for the entry at the index, timed from `start`.
    void startTest();

signals:
    void testFinished(QMap<QString, qint64>& elaps);

public slots:
    void onAsrServerConnected();
    void onAsrServerDisconnected();
    void onAsrServerConnectError(QString from, QString msg);

private:
    void onAttemptLimit();
    void dropEngine();
    /// Reports the results, once.
    void finish();

    std::unique_ptr<IEngine> m_engine;
    std::unique_ptr<QElapsedTimer> m_timer;
    int m_index = 0;
    QMap<QString, qint64> m_results;
    QTimer m_limit;
    bool m_finished = false;
};
