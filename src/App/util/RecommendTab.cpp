/*
 * Reads the cached recommendation config from the app data folder, parses it as JSON and turns its
 * "datas" array into tab records. recommendTabsOf also takes a reply object given directly, and
 * both return an empty list when any step finds nothing or malformed data.
 */
#include "util/RecommendTab.h"

#include "util/AppHelper.h"
#include "util/CloudConfigHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QVector<RecommendTab> loadRecommendTabs() {
    QVector<RecommendTab> tabs;
    const QString text = CloudConfigHelper::readJsonFile(
        AppHelper::instance()->GetAppDataPath() + QStringLiteral("/config/recommendations.json"),
        false);
    if (text.isEmpty())
        return tabs;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return tabs;
    return recommendTabsOf(document.object());
}

QVector<RecommendTab> recommendTabsOf(const QJsonObject& reply) {
    QVector<RecommendTab> tabs;
    const QJsonValue datas = reply.value(QStringLiteral("datas"));
    if (!datas.isArray())
        return tabs;
    // Each element gives one tab, in array order: a non-object element, or a missing or non-string
    // field, gives empty strings rather than being skipped.
    for (const QJsonValue& element : datas.toArray()) {
        const QJsonObject object = element.toObject();
        tabs.append(RecommendTab{object.value(QStringLiteral("tabUrl")).toString(),
                                 object.value(QStringLiteral("tabName")).toString(),
                                 object.value(QStringLiteral("type")).toString(),
                                 object.value(QStringLiteral("tabCode")).toString()});
    }
    return tabs;
}
