#pragma once

#include "KestleGlobal.h"

#include <QJsonObject>
#include <QReadWriteLock>
#include <QString>

/// The UI texts of the current language, looked up by key with a default text.
class KESTLE_EXPORT LangHelper {
public:
    /// Loads "<dir><code>.json" (dir ends with a separator); falls back to "<dir>en.json".
    static void loadLangJson(const QString& dir, const QString& code);
    /// The text of the key (trimmed); defaultText when the current language lacks it.
    static QString getUIString(const QString& key, const QString& defaultText);
    static bool containCode(const QString& key);

private:
    static QJsonObject s_langObject;
    // Loads happen on the GUI thread while workers may be looking texts up.
    static QReadWriteLock s_langLock;
};
