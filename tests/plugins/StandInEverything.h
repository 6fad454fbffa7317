/*
 * File-search double: all queries return empty lists, settings are ignored, and it reports itself
 * available and indexed. Its Lifetime member counts its creation under its own name and logs its
 * destruction when the plug-in goes.
 */
#pragma once

#include "EverythingInterface.h"

#include "StandInCounter.h"

#include <QtPlugin>

/// File-search plug-in double: every search finds nothing.
class StandInEverything : public EverythingInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.pelorin.EverythingInterface")
    Q_INTERFACES(EverythingInterface)
public:
    StandInEverything();

    // No library is loaded; the load always succeeds.
    bool loadDll() override { return true; }
    QList<SearchResult> search(const QString&) override { return {}; }
    QList<SearchResult> searchFiles(const QString&) override { return {}; }
    QList<SearchResult> searchFolders(const QString&) override { return {}; }
    bool startSearch(const QString& text) override;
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
    void setRegex(bool) override {}
    void setMax(int) override {}
    void setOffset(int) override {}
    bool isIndexed() override { return true; }
    bool isAvailable() override { return true; }
    QString version() override { return QStringLiteral("stand-in"); }
    // Reports that no index update happened.
    bool updateIndex(bool) override { return false; }

private:
    // Tests read standin::created("standin.Ambrel") to see how many times this plug-in object was
    // made.
    standin::Lifetime m_lifetime{"standin.Ambrel"};
};
