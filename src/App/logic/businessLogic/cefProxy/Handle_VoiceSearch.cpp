/*
 * Serves the voice-search page's eight named queries, which one static instance registers with the
 * distributor when the program starts. Two lists back them. The automatic list holds ticked
 * applications, each stored as a type-3 record whose keyword is the application name and whose
 * content is its icon path. The other list holds the user's keywords. Installed applications come
 * from a replaceable source function, so every check and listing uses whatever that function
 * returns. Each query that changes a list edits it through its file object, then answers with the
 * whole current list again as compact JSON text.
 */
#include "Handle_VoiceSearch.h"
#include "util/CompactJson.h"

#include "IDistributor.h"
#include "LangHelper.h"
#include "orm/vo/KeywordVO.h"
#include "qui/Toast.h"
#include "systems/OsHelper.h"
#include "systems/OsHelperWin.h"
#include "util/EverythingHelper.h"
#include "util/WordLists.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Built during static initialisation. Its constructor registers the queries, and the registered
// lambdas capture its address, so its static lifetime is what keeps them valid.
Handle_VoiceSearch handleVoiceSearch;

const QString kKeyword = QStringLiteral("keyword");

using jsontext::compact;

// Both helpers serialise the stored list as it is now, so an answer built after a change already
// shows that change.
QString applicationListText() {
    QJsonArray array;
    Handle_VoiceSearch::autoKeywordsJson(array);
    return compact(array);
}

QString keywordListText() {
    QJsonArray array;
    Handle_VoiceSearch::keywordsJson(array);
    return compact(array);
}

// Type 3 is neither 0 nor 1, so keywordTypeName would label it a web site. These records never
// reach that function, because keywordsJson reads only the user keyword list.
KeywordVO applicationRecord(const QString& name, const QString& iconPath) {
    return KeywordVO(
        3, name, iconPath,
        LangHelper::getUIString(QStringLiteral("zdjcgjc"), QStringLiteral("自动检测关键词")));
}

// The shared answer for any list write that reports false: code 1 with one fixed message,
// whichever step failed.
RestfulResult& failedToSave(RestfulResult& result) {
    return result.error(1, QStringLiteral("执行失败"));
}

} // namespace

Handle_VoiceSearch::Handle_VoiceSearch() {
    // The default source asks the OS helper again on every installedSoftware call;
    // setSoftwareSource replaces it.
    m_softwareSource = [] { return OsHelper::instance()->installedSoftware(); };
    struct Row {
        const char* name;
        const char* description;
        std::function<RestfulResult(Handle_VoiceSearch*, const Params*)> body;
    };
    const Row rows[] = {
        {"voiceSearch/installedAppList", "已安装应用程序列表",
         [](Handle_VoiceSearch* self, const Params*) { return self->installedAppList(); }},
        {"voiceSearch/checkedIconBox", "点击应用程序",
         [](Handle_VoiceSearch* self, const Params* p) { return self->checkedIconBox(p); }},
        {"voiceSearch/updateUIState", "选中的程序列表",
         [](Handle_VoiceSearch* self, const Params*) { return self->updateUIState(); }},
        {"voiceSearch/detectedAppList", "一键唤起程序列表",
         [](Handle_VoiceSearch* self, const Params*) { return self->detectedAppList(); }},
        {"voiceSearch/getKeyWords", "指令词列表",
         [](Handle_VoiceSearch* self, const Params* p) { return self->getKeyWords(p); }},
        {"voiceSearch/addKeyWord", "指令词添加",
         [](Handle_VoiceSearch* self, const Params* p) { return self->addKeyWord(p); }},
        {"voiceSearch/editKeyWord", "指令词编辑",
         [](Handle_VoiceSearch* self, const Params* p) { return self->editKeyWord(p); }},
        {"voiceSearch/deleteKeyWord", "指令词编辑",
         [](Handle_VoiceSearch* self, const Params* p) { return self->deleteKeyWord(p); }},
    };
    for (const Row& row : rows) {
        // The handler is copied out of the row because rows is a local array that ends with the
        // constructor, while the registered lambda lives on in the distributor.
        auto body = row.body;
        // The final false asks for worker-thread execution. Registering a name that already exists
        // keeps the first entry.
        IDistributor::instance().registerQuery(
            QString::fromUtf8(row.name), QString::fromUtf8(row.description),
            [this, body](QList<QVariant>*, QMap<QString, QVariant>* params) {
                // The distributor's list argument is ignored; every query reads only the named
                // parameters, which may be null.
                return body(this, params);
            },
            false);
    }
}

void Handle_VoiceSearch::setSoftwareSource(SoftwareSource source) {
    m_softwareSource = std::move(source);
}

// An empty source function gives an empty list instead of calling an empty std::function, which
// would throw std::bad_function_call.
QVector<SoftwareInfo> Handle_VoiceSearch::installedSoftware() const {
    return m_softwareSource ? m_softwareSource() : QVector<SoftwareInfo>();
}

QString Handle_VoiceSearch::keywordTypeName(int type) {
    if (type == 0)
        return LangHelper::getUIString(QStringLiteral("app_or_file"), QStringLiteral("程序/文件"));
    if (type == 1)
        return LangHelper::getUIString(QStringLiteral("folder"), QStringLiteral("文件夹"));
    return LangHelper::getUIString(QStringLiteral("webside"), QStringLiteral("网站"));
}

// Keyword and content are trimmed again on output, so surrounding spaces are never sent even if a
// stored record has them.
void Handle_VoiceSearch::keywordsJson(QJsonArray& array) {
    for (const KeywordVO& record : WordLists::instance()->keywords.items()) {
        QJsonObject element;
        element.insert(QStringLiteral("keywordType"), record.keywordType);
        element.insert(QStringLiteral("keywordTypeDesc"), keywordTypeName(record.keywordType));
        element.insert(QStringLiteral("keyword"), record.keyword.trimmed());
        element.insert(QStringLiteral("content"), record.content.trimmed());
        element.insert(QStringLiteral("id"), record.id);
        array.append(element);
    }
}

// The icon path goes out as plain text here; checkedIconBox expects it back base64url-encoded.
void Handle_VoiceSearch::autoKeywordsJson(QJsonArray& array) {
    for (const KeywordVO& record : WordLists::instance()->autoKeywords.items()) {
        QJsonObject element;
        element.insert(QStringLiteral("name"), record.keyword);
        element.insert(QStringLiteral("iconPath"), record.content);
        array.append(element);
    }
}

QString Handle_VoiceSearch::iconBase64(const QString& path) {
    return EverythingHelper::iconBase64(path);
}

RestfulResult Handle_VoiceSearch::installedAppList() {
    RestfulResult result(QStringLiteral("voiceSearch/installedAppList"));
    // Ticked state is matched by application name only, so two installed entries with the same
    // name both show as checked.
    QStringList ticked;
    for (const KeywordVO& record : WordLists::instance()->autoKeywords.items())
        ticked << record.keyword;
    QJsonArray array;
    for (const SoftwareInfo& program : installedSoftware()) {
        QJsonObject element;
        element.insert(QStringLiteral("name"), program.name);
        element.insert(QStringLiteral("checked"), ticked.contains(program.name));
        // Each entry carries the icon twice: as base64 image data for display and as its path,
        // which the page sends back when the box is clicked.
        element.insert(QStringLiteral("icon"), iconBase64(program.icon));
        element.insert(QStringLiteral("iconPath"), program.icon);
        array.append(element);
    }
    return result.success(QStringLiteral("成功获取"), compact(array));
}

RestfulResult Handle_VoiceSearch::checkedIconBox(const Params* params) {
    RestfulResult result(QStringLiteral("voiceSearch/checkedIconBox"));
    if (!params || params->isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    const QString checkedKey = QStringLiteral("checked");
    const QString nameKey = QStringLiteral("name");
    const QString iconKey = QStringLiteral("iconPath");
    // All three keys are required. A missing checked flag would otherwise read as false through
    // toBool and untick the application.
    if (!params->contains(checkedKey) || !params->contains(nameKey) || !params->contains(iconKey))
        return result.error(1, QStringLiteral("请求参数错误"));
    const bool checked = params->value(checkedKey).toBool();
    const QString name = params->value(nameKey).toString();
    // The icon path arrives base64url-encoded and is decoded to UTF-8 text, which must then equal
    // a listed icon path exactly.
    const QString iconPath = QString::fromUtf8(QByteArray::fromBase64(
        params->value(iconKey).toString().toUtf8(), QByteArray::Base64UrlEncoding));
    KeywordFile& list = WordLists::instance()->autoKeywords;
    bool saved = true;
    if (checked) {
        // The content is later started as a program: only a pair the system lists is taken.
        bool listed = false;
        // Name and icon path must both match the same installed entry; for example, the right name
        // paired with another program's icon path is refused.
        for (const SoftwareInfo& program : installedSoftware())
            listed = listed || (program.name == name && program.icon == iconPath);
        if (!listed)
            return result.error(1, QStringLiteral("请求参数错误"));
        const KeywordVO record = applicationRecord(name, iconPath);
        // Ticking a name already in the list adds nothing: the lambda returns false without
        // touching the items.
        saved = list.modify([&](QVector<KeywordVO>& items) {
            for (const KeywordVO& item : items) {
                if (item.keyword == name)
                    return false;
            }
            KeywordVO added = record;
            // The id is taken from the same items the record is appended to, inside one modify
            // call, so it is chosen against the list being changed.
            added.id = KeywordFile::nextId(items);
            items.append(added);
            return true;
        });
    } else {
        // Unticking is not checked against installed software and removes by the keyword field,
        // which here holds the application name.
        saved = list.removeByField(kKeyword, name);
    }
    if (!saved)
        return failedToSave(result);
    return result.success(QStringLiteral("成功操作"), applicationListText());
}

RestfulResult Handle_VoiceSearch::updateUIState() {
    RestfulResult result(QStringLiteral("voiceSearch/updateUIState"));
    // Only rereads the automatic list; nothing is stored.
    return result.success(QStringLiteral("成功获取"), applicationListText());
}

RestfulResult Handle_VoiceSearch::detectedAppList() {
    RestfulResult result(QStringLiteral("voiceSearch/detectedAppList"));
    // The whole automatic list is replaced by every installed application. Installed software is
    // read first, then the list is emptied, then it is refilled with one record per program.
    const QVector<SoftwareInfo> programs = installedSoftware();
    KeywordFile& list = WordLists::instance()->autoKeywords;
    if (!list.modify([](QVector<KeywordVO>& items) {
            items.clear();
            return true;
        })) {
        return failedToSave(result);
    }
    QVector<KeywordVO> records;
    records.reserve(programs.size());
    for (const SoftwareInfo& program : programs)
        records.append(applicationRecord(program.name, program.icon));
    // Clearing and adding are two separate writes. If addAll reports false after the clear
    // returned true, the answer is a failure even though the clear has already gone through.
    if (!list.addAll(records))
        return failedToSave(result);
    return result.success(QStringLiteral("成功获取"), applicationListText());
}

RestfulResult Handle_VoiceSearch::getKeyWords(const Params* params) {
    RestfulResult result(QStringLiteral("voiceSearch/getKeyWords"));
    QJsonArray all;
    keywordsJson(all);
    const QString sizeKey = QStringLiteral("pageSize");
    const QString numberKey = QStringLiteral("pageNo");
    // Without both paging keys the full list is sent as an array. With both, the answer becomes an
    // object holding totalNum and one page.
    if (!params || !params->contains(sizeKey) || !params->contains(numberKey))
        return result.success(QStringLiteral("成功获取"), compact(all));
    const qint64 total = all.size();
    // qint64 keeps size * (number - 1) from overflowing even when both values are near the int
    // limit.
    const qint64 size = params->value(sizeKey).toInt();
    const qint64 number = params->value(numberKey).toInt();
    QJsonArray page;
    // Pages count from 1; a page number below it names no records.
    if (number >= 1 && size > 0) {
        // Example: with 25 records, pageSize 10 and pageNo 3, start is 20, so records 20 to 24 are
        // sent with totalNum 25. pageNo 4 gives start 30 and an empty page.
        const qint64 start = size * (number - 1);
        for (qint64 at = start; at < total && at < start + size; ++at)
            page.append(all.at(int(at)));
    }
    QJsonObject object;
    object.insert(QStringLiteral("totalNum"), total);
    object.insert(QStringLiteral("array"), page);
    return result.success(QStringLiteral("成功获取"), compact(object));
}

bool Handle_VoiceSearch::saveKeyword(qint64 editId, int keywordType, const QString& keywordTypeDesc,
                                     const QString& keyword, const QString& content) {
    const KeywordVO record(keywordType, keyword.trimmed(), content.trimmed(), keywordTypeDesc);
    KeywordFile& list = WordLists::instance()->keywords;
    // An id of 0 or below means a new record, so an edit must pass a positive id.
    if (editId <= 0)
        return list.add(record);
    // Only the four stored fields are overwritten and the id is kept. An id not in the list makes
    // the lambda return false.
    return list.modify([&](QVector<KeywordVO>& items) {
        for (KeywordVO& item : items) {
            if (item.id == editId) {
                item.keywordType = record.keywordType;
                item.keywordTypeDesc = record.keywordTypeDesc;
                item.keyword = record.keyword;
                item.content = record.content;
                return true;
            }
        }
        return false;
    });
}

RestfulResult Handle_VoiceSearch::addKeyWord(const Params* params) {
    RestfulResult result(QStringLiteral("voiceSearch/addKeyWord"));
    if (!params || params->isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    const QString typeKey = QStringLiteral("keywordType");
    const QString descKey = QStringLiteral("keywordTypeDesc");
    const QString contentKey = QStringLiteral("content");
    // All four keys are required. The type description is stored as sent, without trimming.
    if (!params->contains(typeKey) || !params->contains(descKey) || !params->contains(kKeyword) ||
        !params->contains(contentKey)) {
        return result.error(1, QStringLiteral("请求参数错误"));
    }
    const KeywordVO record(
        params->value(typeKey).toInt(), params->value(kKeyword).toString().trimmed(),
        params->value(contentKey).toString().trimmed(), params->value(descKey).toString());
    // The duplicate check and the addition happen under one lock, on the stored (trimmed) form.
    bool duplicate = false;
    const bool saved = WordLists::instance()->keywords.modify([&](QVector<KeywordVO>& items) {
        duplicate = KeywordFile::keywordIn(items, record.keyword, 0);
        if (duplicate)
            return false;
        KeywordVO added = record;
        added.id = KeywordFile::nextId(items);
        items.append(added);
        return true;
    });
    // This is checked before saved because a duplicate leaves the items untouched. The user then
    // gets both a toast and an error answer.
    if (duplicate) {
        const QString text = LangHelper::getUIString(QStringLiteral("keyword_repeat"),
                                                     QStringLiteral("指令词重复, 请换一个指令词"));
        Toast::instance()->show(0, text, 1000);
        return result.error(1, QStringLiteral("指令词重复, 请换一个指令词"));
    }
    if (!saved)
        return failedToSave(result);
    return result.success(QStringLiteral("成功获取"), keywordListText());
}

RestfulResult Handle_VoiceSearch::editKeyWord(const Params* params) {
    RestfulResult result(QStringLiteral("voiceSearch/editKeyWord"));
    if (!params || params->isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    const QString idKey = QStringLiteral("id");
    if (!params->contains(idKey))
        return result.error(1, QStringLiteral("请求中没有带有效参数"));
    const qint64 id = params->value(idKey).toLongLong();
    // The record is looked up first so an unknown id gets its own error, and so fields missing
    // from the request can be filled from it.
    const std::optional<KeywordVO> found = WordLists::instance()->keywords.findById(id);
    if (!found)
        return result.error(1, QStringLiteral("没有该关键字"));
    // A field missing from the request keeps its stored value; a request with only id and keyword
    // changes just the keyword.
    const auto text = [params](const QString& key, const QString& current) {
        return params->contains(key) ? params->value(key).toString() : current;
    };
    const QString typeKey = QStringLiteral("keywordType");
    // A missing type likewise keeps the stored type. saveKeyword then trims keyword and content
    // again.
    const int type =
        params->contains(typeKey) ? params->value(typeKey).toInt() : found->keywordType;
    if (!saveKeyword(id, type, text(QStringLiteral("keywordTypeDesc"), found->keywordTypeDesc),
                     text(kKeyword, found->keyword),
                     text(QStringLiteral("content"), found->content))) {
        return failedToSave(result);
    }
    return result.success(QStringLiteral("成功获取"), keywordListText());
}

RestfulResult Handle_VoiceSearch::deleteKeyWord(const Params* params) {
    RestfulResult result(QStringLiteral("voiceSearch/deleteKeyWord"));
    if (!params || params->isEmpty())
        return result.error(1, QStringLiteral("请求没有参数"));
    const QString idKey = QStringLiteral("id");
    if (!params->contains(idKey))
        return result.error(1, QStringLiteral("请求中没有带有效参数"));
    // Any false from removeById is answered with the storage-failure message.
    if (!WordLists::instance()->keywords.removeById(params->value(idKey).toLongLong()))
        return failedToSave(result);
    return result.success(QStringLiteral("成功获取"), keywordListText());
}
