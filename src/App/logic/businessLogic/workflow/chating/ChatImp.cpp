/*
 * Turns recognition results into subtitles and transcript lines for one role. messageHandle runs
 * on engine threads, emits the running text of every result, and appends each final sentence to
 * the line list under the mutex. startHandle clears the text and lines. saveChatList merges, sorts
 * and writes the lines as one JSON array. The paragraph time stamps persist across starts.
 */
#include "logic/businessLogic/workflow/chating/ChatImp.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceServices.h"
#include "logic/businessLogic/AsrEngine/AsrResult.h"
#include "logic/businessLogic/workflow/NodeType.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>

ChatImp::ChatImp(const QString& role) : m_strRole(role) {
    // Registration lets ChatInfo and QVector<ChatInfo> travel through queued signal connections
    // such as chats.
    qRegisterMetaType<ChatInfo>("ChatInfo");
    qRegisterMetaType<QVector<ChatInfo>>("QVector<ChatInfo>");
}

ChatImp::~ChatImp() = default;

bool ChatImp::startHandle() {
    m_started = true;
    // Paragraph times are not reset here, so a start within 10 s of the last final sentence
    // continues its paragraph.
    QMutexLocker lock(&m_mutex);
    m_strChatText.clear();
    m_chatList.clear();
    return true;
}

bool ChatImp::stopHandle() {
    m_started = false;
    return true;
}

QSharedPointer<WorkData> ChatImp::messageHandle(QSharedPointer<WorkData> data) {
    if (!data || !data->checkType(NodeType_Asr))
        return {};
    const AsrResult* result = data->asrResult();
    if (!result)
        return {};
    QLOG_DEBUG() << "[Workflow][ChatImp::messageHandle] voice : " << result->text << ","
                 << result->finishText;

    // The running text goes out for every result, final or not, with its leading punctuation
    // trimmed.
    emit text(AppHelper::trimLeadingPunctuation(result->text));

    // Only a correctly finished result with text becomes a transcript line; other results only
    // update the subtitles.
    if (result->isCorrectFinish && !result->finishText.isEmpty()) {
        const qint64 now = DeviceServices::instance().currentMSecs() / 1000;
        ChatInfo info;
        {
            QMutexLocker lock(&m_mutex);
            m_strChatText += result->finishText;
            // Equal or backwards (the clock went back) keeps the paragraph's time.
            if (now - m_lastFinalTime > kParagraphGapSecs)
                m_lineStartTime = now;
            // The gap is measured from the previous final sentence, not from the paragraph start.
            // Sentences at 100, 108, 116 and 124 s therefore all share the stamp 100, while one at
            // 136 s (gap 12 > 10) opens a new paragraph stamped 136.
            m_lastFinalTime = now;
            info.role = m_strRole;
            info.time = m_lineStartTime;
            info.text = result->finishText;
            m_chatList.append(info);
        }
        QLOG_DEBUG() << "timestampt : "
                     << QDateTime::fromSecsSinceEpoch(info.time).toString(Qt::ISODate);
        // The line was copied out under the lock, so the JSON is built and the signal emitted
        // without holding the lock.
        emit finishText(chatInfoToJsonText(info));
    }

    // After a stop, late results still add lines; the accumulated text is only logged here.
    if (!m_started) {
        QMutexLocker lock(&m_mutex);
        QLOG_DEBUG() << "ChatImp::messageHandle m_strChatText = " << m_strChatText;
    }
    return {};
}

QVector<ChatInfo> ChatImp::getChatList() const {
    QMutexLocker lock(&m_mutex);
    return m_chatList;
}

void ChatImp::setMessageCallback(MessageCallback callback) {
    m_messageCallback = std::move(callback);
}

QString ChatImp::chatInfoToJsonText(const ChatInfo& info) const {
    const QJsonObject object = info.toJson();
    QLOG_DEBUG() << "infoContent:" << object;
    // QJsonObject keeps its keys sorted: "role", "text", "time", "tran".
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool ChatImp::saveChatList(const QVector<ChatInfo>& list) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(DeviceServices::instance().currentMSecs());
    const QString recordPath = Configurations::get()->appConfig.defaultRecordPath;
    // One time stamp names both the month folder and the file.
    const QString folder = QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM"));
    AppHelper::mkpath(recordPath + folder);
    const QString deviceId = DeviceServices::instance().macAddress().remove(QLatin1Char(':'));
    const QString fileName =
        QStringLiteral("%1_%2_%3.json")
            .arg(deviceId, now.toString(QStringLiteral("yyyyMMddhhmmss")), m_strRole);
    const QString path = recordPath + folder + QLatin1Char('/') + fileName;

    QJsonArray lines;
    {
        QMutexLocker lock(&m_mutex);
        m_chatList += list;
        // stable_sort keeps lines with equal times in their concatenation order, so the handler's
        // own lines come before the merged ones.
        std::stable_sort(m_chatList.begin(), m_chatList.end(),
                         [](const ChatInfo& a, const ChatInfo& b) { return a.time < b.time; });
        for (const ChatInfo& info : qAsConst(m_chatList)) {
            QJsonObject object;
            object.insert(QStringLiteral("role"), info.role);
            object.insert(QStringLiteral("time"), info.time);
            // Only role, time and text are written, and the text is passed through
            // AppHelper::validUnicode.
            object.insert(QStringLiteral("text"), AppHelper::validUnicode(info.text));
            lines.append(object);
        }
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QLOG_DEBUG() << " Failed to open file " << path << " for writing.";
        return false;
    }
    file.write(QJsonDocument(lines).toJson(QJsonDocument::Compact));
    file.write("\n");
    if (!file.commit()) {
        QLOG_DEBUG() << " Failed to write file " << path << ":" << file.errorString();
        return false;
    }
    QLOG_DEBUG() << " " << path << " written successfully.";
    return true;
}
