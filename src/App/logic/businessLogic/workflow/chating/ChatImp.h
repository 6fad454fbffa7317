#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "logic/businessLogic/workflow/chating/ChatInfo.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

/// The last node of a meeting chain: forwards the running text of each recognition result
/// for the subtitles and turns each final sentence into a transcript line of its role, with
/// the time stamp of its paragraph.
class ChatImp : public QObject, public IWorkHandle, public IRecordStatus, public ContextContainer {
    Q_OBJECT
public:
    using MessageCallback = std::function<void(const QString& message, const QString& chatText)>;

    /// Final sentences further apart than this open a new paragraph.
    static constexpr qint64 kParagraphGapSecs = 10;

    /// role: "Me" for the microphone chain, "Others" for the computer's audio.
    explicit ChatImp(const QString& role);
    ~ChatImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    /// Ends the chain: the result is always empty.
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;

    /// The lines since the last start.
    QVector<ChatInfo> getChatList() const;
    void setMessageCallback(MessageCallback callback);
    /// Merges the lines into the handler's, sorts them by time (stably) and writes them to
    /// "<machine>_<yyyyMMddhhmmss>_<role>.json" in the month folder of the record path.
    /// False when the file could not be written; the lines are kept either way.
    bool saveChatList(const QVector<ChatInfo>& list);
    /// The line as compact JSON, as `finishText` carries it.
    QString chatInfoToJsonText(const ChatInfo& info) const;

    QString role() const { return m_strRole; }

signals:
    void text(QString text);
    void finishText(QString text);
    void translatedText(QString text);
    /// The volume of each captured chunk, as the capture callback reports it; emitting it is
    /// this handler's volume listener operation.
    void recordingVol(int db) override;
    void chats(QVector<ChatInfo> list);

private:
    const QString m_strRole;
    std::atomic<bool> m_started{false};
    mutable QMutex m_mutex;
    // Guarded by m_mutex: results arrive on the engine's threads, start and the save step's
    // copy on others.
    QString m_strChatText;
    QVector<ChatInfo> m_chatList;
    qint64 m_lineStartTime = 0;
    qint64 m_lastFinalTime = 0;
    MessageCallback m_messageCallback;
};
