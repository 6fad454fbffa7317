/*
 * Runs voice search. While listening, messageHandle joins the final recognition results into one
 * search text and echoes each of them in the bubble. stopHandle hides the bubble, and after
 * kSearchDelayMs runSearch strips the punctuation and passes the text to search. search tries the
 * keyword list and then the automatic keyword list, opening the first matching record by its type;
 * otherwise it opens the configured search engine with the text as the query. Every timer runs in
 * m_timers' context, so destroying that object cancels a pending search or bubble hide.
 */
#include "logic/businessLogic/workflow/voicesearch/SearchImp.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/OsFunctionImpl.h"
#include "systems/DesktopLauncher.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/WordLists.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

// m_timers is a plain object that serves only as the context of the delayed search and the bubble
// hide.
SearchImp::SearchImp() : m_timers(std::make_unique<QObject>()) {
    m_pBubble = std::make_unique<TypingTextWidget>(
        16,
        LangHelper::getUIString(QStringLiteral("i18n_voiceSearch"), QStringLiteral("语音搜索")));
    m_pBubble->hide();
}

// m_timers goes first, so no pending timer can run against a bubble that is already gone.
SearchImp::~SearchImp() {
    m_timers.reset();
    m_pBubble.reset();
}

void SearchImp::setContext(DeviceContext* context) {
    ContextContainer::setContext(context);
    m_pBubble->setContext(context);
}

QString SearchImp::searchText() const {
    QMutexLocker lock(&m_textMutex);
    return m_strSearchText;
}

void SearchImp::recordingVol(int db) {
    QMetaObject::invokeMethod(m_pBubble.get(), "setTextColor", Qt::QueuedConnection,
                              Q_ARG(int, db / 5));
}

bool SearchImp::startHandle() {
    m_pBubble->showBubble();
    m_pBubble->adjustPosition();
    // Results that arrive after stop still join the text until the delayed search reads it.
    m_isListening = true;
    QMutexLocker lock(&m_textMutex);
    m_strSearchText.clear();
    return true;
}

bool SearchImp::stopHandle() {
    m_pBubble->hideBubble();
    m_isListening = false;
    // The search reads the text only when the timer fires, so a final result arriving within the
    // delay is still searched.
    QTimer::singleShot(kSearchDelayMs, m_timers.get(), [this] { runSearch(); });
    return true;
}

QSharedPointer<WorkData> SearchImp::messageHandle(QSharedPointer<WorkData> data) {
    if (!data || !data->checkType(NodeType_Asr) || !data->asrResult())
        return {};
    const AsrResult& r = *data->asrResult();
    QLOG_DEBUG() << "[Workflow][TypeImp::messageHandle] voice search : " << r.text << ","
                 << r.finishText;
    // Partials are ignored; only finals build the search text.
    if (!r.isCorrectFinish)
        return {};
    {
        QMutexLocker lock(&m_textMutex);
        m_strSearchText += r.finishText;
    }
    QMetaObject::invokeMethod(m_pBubble.get(), "updateText", Qt::QueuedConnection,
                              Q_ARG(QString, r.finishText));
    // After stop, the bubble is emptied right after it shows a late final.
    if (!m_isListening)
        QMetaObject::invokeMethod(m_pBubble.get(), "updateText", Qt::QueuedConnection,
                                  Q_ARG(QString, QString()));
    return {};
}

void SearchImp::runSearch() {
    const QString text = searchText();
    QLOG_DEBUG() << "SearchImp::messageHandle m_strSearchText = " << text;
    search(AppHelper::removePunctuation(text));
}

bool SearchImp::search(const QString& text) {
    // The hide is scheduled before any check, so it happens for an empty text and for a keyword
    // match too.
    QTimer::singleShot(kBubbleHideMs, Qt::CoarseTimer, m_timers.get(), [this] {
        if (m_pBubble->isVisible())
            m_pBubble->hide();
    });
    QLOG_DEBUG() << "result = " << text;
    // Returns true only when a keyword record was opened. An empty text opens nothing, and a web
    // search returns false.
    if (text.isEmpty())
        return false;
    WordLists* lists = WordLists::instance();
    if (matchList(lists->keywords.items(), text))
        return true;
    if (matchList(lists->autoKeywords.items(), text))
        return true;
    // Without a context or a setting the default engine is used. The text is appended to the
    // engine's prefix in encoded form; for example, "a&b" becomes "a%26b".
    const QString engine = context() && context()->setting ? context()->setting->search_engine
                                                           : BaseSetting::defaultSearchEngine();
    // The words become one query value: "&", "#" or "?" in them must not end it.
    openWebAddress(engine + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    return false;
}

// Opens the first record whose trimmed keyword occurs in the text, or whose keyword contains the
// whole text, ignoring case. For example, keyword "music" matches "play music", and "weather
// forecast" matches "weather".
bool SearchImp::matchList(const QVector<KeywordVO>& keywords, const QString& text) {
    for (const KeywordVO& record : keywords) {
        QLOG_DEBUG() << "Compare:" << record.keyword << "," << text;
        const QString trimmed = record.keyword.trimmed();
        // An empty keyword would match every text and hide every record after it.
        if (trimmed.isEmpty())
            continue;
        if (!text.contains(trimmed, Qt::CaseInsensitive) &&
            !record.keyword.contains(text, Qt::CaseInsensitive))
            continue;
        QLOG_DEBUG() << "Open :" << record.content;
        openKeyword(record);
        return true;
    }
    return false;
}

void SearchImp::openKeyword(const KeywordVO& keyword) {
    // Types 0 and 3 launch a program or open the path, type 1 opens the path, and type 2 opens a
    // web address. A record of any other type still counts as a match but opens nothing.
    switch (keyword.keywordType) {
    case 0:
    case 3:
        openByProgramRule(keyword.content);
        break;
    case 1:
        openInFileHandler(keyword.content);
        break;
    case 2:
        openWebAddress(keyword.content);
        break;
    default:
        break;
    }
}

void SearchImp::openByProgramRule(const QString& path) {
    // A path that is not a program is opened with its file handler instead of being launched. A
    // failed launch is logged with QLOG_ERROR_STAT.
    if (!OsFunctionImpl::isProgramPath(path)) {
        openInFileHandler(path);
        return;
    }
    if (!DesktopLauncher::instance().startDetached(path, {}))
        QLOG_ERROR_STAT("程序启动失败 " + path);
}

void SearchImp::openInFileHandler(const QString& path) {
    // The path is treated as a local file. A failure is logged but not reported to the caller.
    if (!DesktopLauncher::instance().openUrl(QUrl::fromLocalFile(path)))
        QLOG_ERROR_STAT("目录打开失败 " + path);
}

void SearchImp::openWebAddress(const QString& address) {
    // The address passes through withScheme and is then parsed in TolerantMode, which accepts
    // unencoded characters.
    DesktopLauncher::instance().openUrl(
        QUrl(OsFunctionImpl::withScheme(address), QUrl::TolerantMode));
}
