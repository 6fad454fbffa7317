#pragma once

#include "RestfulResult.h"
#include "systems/SoftwareInfo.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

/// The voice-search page's queries: the ticked applications and the user's keywords, kept in
/// the word lists and saved before each answer.
class Handle_VoiceSearch {
public:
    using Params = QMap<QString, QVariant>;
    using SoftwareSource = std::function<QVector<SoftwareInfo>()>;

    /// Registers the eight "voiceSearch/…" queries, all on worker threads.
    Handle_VoiceSearch();

    RestfulResult installedAppList();
    RestfulResult checkedIconBox(const Params* params);
    RestfulResult updateUIState();
    RestfulResult detectedAppList();
    RestfulResult getKeyWords(const Params* params);
    RestfulResult addKeyWord(const Params* params);
    RestfulResult editKeyWord(const Params* params);
    RestfulResult deleteKeyWord(const Params* params);

    /// Adds a record (editId 0 or below) or rewrites the one with editId, keyword and content
    /// trimmed. False when the list file could not be written (the list is then unchanged).
    bool saveKeyword(qint64 editId, int keywordType, const QString& keywordTypeDesc,
                     const QString& keyword, const QString& content);

    /// The UI text of the type: program/file (0), folder (1), web site (anything else).
    static QString keywordTypeName(int type);
    static void keywordsJson(QJsonArray& array);
    static void autoKeywordsJson(QJsonArray& array);
    static QString iconBase64(const QString& path);

    /// Where installed applications come from; the OS helper unless a test says otherwise.
    void setSoftwareSource(SoftwareSource source);

private:
    QVector<SoftwareInfo> installedSoftware() const;

    SoftwareSource m_softwareSource;
};
