#pragma once

#include <QString>
#include <QVector>

class QJsonObject;

/// One recommendation tab of the device page.
struct RecommendTab {
    QString tabUrl;
    QString tabName;
    QString type;
    QString tabCode;
};

/// The tabs of a recommendation reply's "datas" array; empty when it is no array.
QVector<RecommendTab> recommendTabsOf(const QJsonObject& reply);

/// The tabs of the cached "/config/recommendations.json"; empty when it is missing or malformed.
QVector<RecommendTab> loadRecommendTabs();
