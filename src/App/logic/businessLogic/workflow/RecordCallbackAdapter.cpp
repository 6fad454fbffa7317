#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"

#include "config/Configurations.h"
#include "util/AppHelper.h"
#include "util/MediaHelper.h"
#include "util/SocketHelper.h"

RecordCallbackAdapter::RecordCallbackAdapter(AsynWorkNodePointer head, DeviceContext* context)
    : m_head(std::move(head))
{
    m_context = context;
}

RecordCallbackAdapter::~RecordCallbackAdapter() = default;

void RecordCallbackAdapter::setRecordStatus(QSharedPointer<IRecordStatus> status)
{
    m_status = std::move(status);
}

void RecordCallbackAdapter::onData(const QByteArray* data)
{
    static const QByteArray none;
    const QByteArray& chunk = data ? *data : none;
    if (m_status)
        m_status->recordingVol(
            MediaHelper::pcmLevelDb(chunk.constData(), static_cast<unsigned>(chunk.size())));

    QSharedPointer<WorkData> message(new WorkData(m_context));
    message->type = NodeType_Device;
    message->payload = &chunk;

    if (Configurations::get()->appConfig.socketDataPort > 0) {
        // The socket layer queues its writes to the servers' thread, while the chunk may be a
        // view of the source's buffer that the next block overwrites: it gets its own bytes.
        SocketHelper::instance()->sendVoice(QByteArray(chunk.constData(), chunk.size()));
    }
    AppHelper::instance()->writeRawDump(kRawDumpChannel, chunk);

    if (m_head)
        m_head->passToNext(message);
}
