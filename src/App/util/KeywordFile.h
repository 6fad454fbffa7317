#pragma once

#include "orm/vo/KeywordVO.h"

#include <QString>
#include <QVector>

/// A keyword list and the file it is kept in.
struct KeywordFile {
    QVector<KeywordVO> items;
    QString path;

    /// path := data root + the relative path (which starts with "/").
    void setPath(const QString& relativePath);
    /// Appends the file's keywords; a missing or unreadable file adds nothing.
    void load();
};
