#pragma once

#include "logic/businessLogic/SaveThread.h"
#include "logic/businessLogic/workflow/AsynWorkNode.h"

#include <QByteArray>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class ChatImp;
class MeetingHelper;
class PcmSpool;
class SpeakerFuncImpl;

/// Hands each meeting that its meeting function ended to a save thread, and holds the save's
/// steps: they run on that thread with the meeting alone, the record post on the GUI thread.
class MeetingSaver {
public:
    using StorageUpload = std::function<QString(const QString& objectKey, const QByteArray& data)>;

    /// A meeting that an off-request ended, until its save takes it: named at the request, with
    /// what still brings it its last results. Its lines are final only at the second stage, as
    /// the engines answer after the audio ended, so it holds its chat handlers and recognition
    /// nodes rather than copies; a newer meeting started meanwhile gets others.
    struct EndedMeeting {
        qint64 startTime = 0;
        qint32 row = 0;
        bool chat = false;
        QSharedPointer<ChatImp> recordChat;
        QSharedPointer<ChatImp> speakerChat;
        /// Null for a chain that its start could not start.
        AsynWorkNodePointer recordAsr;
        AsynWorkNodePointer speakerAsr;
        /// The capture appends to them until the chains stop or a new start begins others.
        std::shared_ptr<PcmSpool> micPcm;
        std::shared_ptr<PcmSpool> speakerPcm;
    };

    MeetingSaver(SpeakerFuncImpl* owner, QSharedPointer<MeetingHelper> helper);

    /// Starts the save of an ended meeting and gives its thread; the save gets copies of the
    /// lines and the streams themselves.
    QPointer<SaveThread> save(const EndedMeeting& ended) const;

    // The save steps: they run on a save thread and use only the meeting handed to it, never
    // a meeting function.
    static bool saveAllChatList(const SaveThread::Meeting& meeting, QString& chatJson);
    /// Interleaves the meeting's two streams piece by piece straight into the WAV (and the raw
    /// mix file when raw dumps are on); memory does not grow with the meeting's length.
    static bool mix2PcmsToStereo(SaveThread::Meeting& meeting, QString& wavePath);
    static bool uploadRecord(const SaveThread::Meeting& meeting, QString chatJson, QString wavePath,
                             SaveThread* thread);
    /// One piece of the mix: left channel the microphone, right the computer; past the
    /// shorter source the longer fills both. Pieces of the two streams taken at the same
    /// sample offset mix as the whole streams would.
    static QByteArray mixToStereo(const QByteArray& micPcm, const QByteArray& speakerPcm);
    /// Frames per piece of the mix.
    static constexpr int kMixPieceFrames = 16384;
    /// On the GUI thread: posts the meeting record and completes the local record from the
    /// reply (the row `rowId`, or, without one, the meeting's by its start time); needs no
    /// meeting function.
    static void postRecord(QVariantMap record, QString strChatList, QString waveFilePath,
                           QString ossPath, qint64 startTime, qint32 rowId, int duration,
                           QSharedPointer<MeetingHelper> helper, QPointer<SaveThread> thread);

    /// The object storage's seam (tests replace it; an empty function restores the default).
    static void setStorageUpload(StorageUpload upload);

private:
    SpeakerFuncImpl* m_owner;
    /// Shared with the saves, which complete its records after the meeting function may have
    /// gone.
    QSharedPointer<MeetingHelper> m_helper;
};
