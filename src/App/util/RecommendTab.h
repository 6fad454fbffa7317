#pragma once

#include <QString>
#include <QVector>

/// One recommendation tab of the device page.
struct RecommendTab {
    QString tabUrl;
    QString tabName;
    QString type;
};

/// The tabs of the cached "/config/recommendations.json"; empty when it is missing or malformed.
QVector<RecommendTab> loadRecommendTabs();
