#pragma once

#include "qui/LanguageJob.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

/// Merges fetched web-page language packs into the pages' "local.js" files on a thread of its
/// own, fed through a queue that the GUI thread appends to.
class LanguageWorker : public QObject {
    Q_OBJECT
public:
    /// Starts the thread (with the creator's priority) and moves the worker into it.
    LanguageWorker();
    /// Asks the thread to quit and waits for it; queued jobs are dropped.
    ~LanguageWorker() override;

    /// Appends a job. Targets, when given, also go to every waiting job that has none: the
    /// device whose pages are current now is where they belong.
    void addJob(const LanguageJob& job, const QStringList& targetsForWaiting = QStringList());
    void addJob(const QString& code, const QString& name, const QString& md5, const QString& body);
    /// Jobs still queued.
    int queuedJobs() const;
    /// Tells the thread to quit and waits for it; processQueue runs no further job after.
    void stop();
    QThread* workerThread() { return &m_thread; }

    /// Merges the texts under the code into every file; false when a needed write failed.
    static bool writeLocalJs(const QString& code, const QJsonObject& texts,
                             const QStringList& paths);
    /// The "local.js" text for an object of languages.
    static QByteArray localJsText(const QJsonObject& languages);

public slots:
    void processQueue();

private:
    /// Takes the first job when it knows its files; false when there is none to run.
    bool takeReadyJob(LanguageJob& job);
    void process(const LanguageJob& job, const QJsonObject& reply);

    QThread m_thread;
    mutable QMutex m_mutex;
    QList<LanguageJob> m_queue;
    bool m_stopped = false;
};
