/*
 * Converts one tab of a product configuration between JSON and DeviceTab. On reading it reconciles
 * the two ways files store the mark and drops tab ids it must not keep. Missing keys read as empty
 * text or false.
 */
#include "device/DeviceTab.h"

#include "device/ProductInfo.h"

#include <QJsonArray>

namespace {

// A "mark" array lists several marks; the pages read them as one comma-separated text.
QString markText(const QJsonValue& value) {
    // A plain string is taken as it is. In an array, elements that are not strings are skipped, so
    // ["a", 3, "b"] gives "a,b". Any other type gives empty text.
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        return QString();
    QString text;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isString())
            text += element.toString() + QLatin1Char(',');
    }
    // Drops the trailing comma; an array that holds no strings gives empty text.
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text;
}

} // namespace

DeviceTab DeviceTab::fromJson(const QJsonObject& json) {
    DeviceTab tab;
    tab.tabCode = json.value(QLatin1String("tabCode")).toString();
    tab.tabName = json.value(QLatin1String("tabName")).toString();
    tab.url = json.value(QLatin1String("url")).toString();
    tab.appid = json.value(QLatin1String("appid")).toString();
    tab.version = json.value(QLatin1String("version")).toString();

    const bool hasMark = json.contains(QLatin1String("mark"));
    const bool hasRemark = json.contains(QLatin1String("remark"));
    // With a remark key alone, mark is filled from it and remark stays empty. With both keys, mark
    // comes from markText and remark is kept. With no remark key both stay empty, even when mark
    // is present.
    if (hasRemark && !hasMark) {
        // Older files carry the mark under "remark" only.
        tab.mark = json.value(QLatin1String("remark")).toString();
    } else if (hasRemark) {
        tab.mark = markText(json.value(QLatin1String("mark")));
        tab.remark = json.value(QLatin1String("remark")).toString();
    }

    tab.tabId = json.value(QLatin1String("tabId")).toString();
    // An id containing '#' or "device" is cleared; for example, "device-1" becomes empty.
    if (tab.tabId.contains(QLatin1Char('#')) || tab.tabId.contains(QLatin1String("device")))
        tab.tabId.clear();

    tab.encryptParam = json.value(QLatin1String("encryptParam")).toString();
    tab.hidden = json.value(QLatin1String("hidden")).toBool();
    tab.edited = json.value(QLatin1String("edited")).toBool();
    tab.action = json.value(QLatin1String("action")).toString();
    // Runtime state always starts at 0 for a tab read from JSON.
    tab.runtimeValue = 0;
    tab.clickBackToHome = ProductInfo::readFlag(json, QStringLiteral("clickBackToHome"), false);
    return tab;
}

QJsonObject DeviceTab::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("tabCode"), tabCode);
    json.insert(QStringLiteral("tabName"), tabName);
    json.insert(QStringLiteral("appid"), appid);
    json.insert(QStringLiteral("version"), version);
    json.insert(QStringLiteral("mark"), mark);
    json.insert(QStringLiteral("remark"), remark);
    json.insert(QStringLiteral("tabId"), tabId);
    json.insert(QStringLiteral("encryptParam"), encryptParam);
    json.insert(QStringLiteral("hidden"), hidden);
    json.insert(QStringLiteral("edited"), edited);
    json.insert(QStringLiteral("action"), action);
    json.insert(QStringLiteral("clickBackToHome"), clickBackToHome);
    return json;
}

QJsonObject DeviceTab::toStoredJson() const {
    QJsonObject json = toJson();
    // The url is added on top of toJson, so pages never receive it but stored copies keep it.
    json.insert(QStringLiteral("url"), url);
    return json;
}
