#pragma once

#include "GorskGlobal.h"
#include "SearchResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

/// Contract of the file-search plug-in: queries a desktop search index.
class GORSK_EXPORT EverythingInterface : public QObject {
    Q_OBJECT
public:
    EverythingInterface();
    ~EverythingInterface() override;

    // Plug-ins depend on the order of these operations: keep it.

    /// Loads the search back end; false when it is missing.
    virtual bool loadDll() = 0;
    /// One page of hits, using the current regex flag, maximum and offset.
    virtual QList<SearchResult> search(const QString& query) = 0;
    virtual QList<SearchResult> searchFiles(const QString& query) = 0;
    virtual QList<SearchResult> searchFolders(const QString& query) = 0;
    /// Results arrive by the signals.
    virtual bool startSearch(const QString& text) = 0;
    virtual void cancelSearch() = 0;
    virtual bool isSearching() = 0;
    virtual void setMatchCase(bool matchCase) = 0;
    virtual void setMatchWholeWord(bool wholeWord) = 0;
    virtual void setMatchPath(bool matchPath) = 0;
    virtual void setSort(int sortType) = 0;
    /// Hits of the last search.
    virtual int getResultCount() = 0;
    /// Hits of the last search without the maximum and offset.
    virtual int getTotalCount() = 0;
    virtual int getLastError() = 0;
    /// Back to the default flags, maximum and offset.
    virtual void reset() = 0;
    virtual void setRegex(bool regex) = 0;
    virtual void setMax(int max) = 0;
    virtual void setOffset(int offset) = 0;
    virtual bool isIndexed() = 0;
    /// True when the search service answers.
    virtual bool isAvailable() = 0;
    virtual QString version() = 0;
    /// True when the search program was found and asked to update its index.
    virtual bool updateIndex(bool force) = 0;

signals:
    void searchStarted();
    void searchFinished(const QStringList& results);
    void searchFinishedEx(const QList<SearchResult>& results);
    void searchCancelled();
    void searchProgress(int progress, int total);
    void error(const QString& message);
    void statusChanged(const QString& status);
};

Q_DECLARE_INTERFACE(EverythingInterface, "com.pelorin.EverythingInterface")
