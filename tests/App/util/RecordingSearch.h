#pragma once

#include "EverythingInterface.h"

#include <QStringList>

/// A file-search plug-in object that records every call; its class name is the one the helper
/// expects of the real plug-in.
class Ambrel : public EverythingInterface {
    Q_OBJECT
public:
    QStringList calls;
    bool available = true;
    bool loadOk = true;
    QList<SearchResult> hits;

    bool loadDll() override { return loadOk; }
    QList<SearchResult> search(const QString& query) override {
        calls << QStringLiteral("search:") + query;
        return hits;
    }
    QList<SearchResult> searchFiles(const QString&) override { return {}; }
    QList<SearchResult> searchFolders(const QString&) override { return {}; }
    bool startSearch(const QString& text) override {
        calls << QStringLiteral("startSearch:") + text;
        return true;
    }
    void cancelSearch() override {}
    bool isSearching() override { return false; }
    void setMatchCase(bool) override {}
    void setMatchWholeWord(bool) override {}
    void setMatchPath(bool) override {}
    void setSort(int) override {}
    int getResultCount() override { return 0; }
    int getTotalCount() override { return 0; }
    int getLastError() override { return 0; }
    void reset() override {}
    void setRegex(bool regex) override { calls << QStringLiteral("setRegex:%1").arg(regex); }
    void setMax(int max) override { calls << QStringLiteral("setMax:%1").arg(max); }
    void setOffset(int offset) override { calls << QStringLiteral("setOffset:%1").arg(offset); }
    bool isIndexed() override { return true; }
    bool isAvailable() override {
        calls << QStringLiteral("isAvailable");
        return available;
    }
    QString version() override { return QStringLiteral("recording"); }
    bool updateIndex(bool force) override {
        calls << QStringLiteral("updateIndex:%1").arg(force);
        return false;
    }
};

/// The same recorder under another class name.
class OtherSearch : public Ambrel {
    Q_OBJECT
};
