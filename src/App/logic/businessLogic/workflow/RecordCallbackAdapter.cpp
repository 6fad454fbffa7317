#include "logic/businessLogic/workflow/RecordCallbackAdapter.h"

#include "config/Configurations.h"
#include "logic/businessLogic/workflow/CaptureChunk.h"
#include "util/AppHelper.h"
#include "util/SocketHelper.h"

RecordCallbackAdapter::RecordCallbackAdapter(AsynWorkNodePointer head, DeviceContext* context)
    : m_head(std::move(head)) {
    m_context = context;
}

RecordCallbackAdapter::~RecordCallbackAdapter() = default;

void RecordCallbackAdapter::setRecordStatus(QSharedPointer<IRecordStatus> status) {
    m_status = std::move(status);
}

void RecordCallbackAdapter::onData(const QByteArray* data) {
    static const QByteArray none;
    const QByteArray& chunk = data ? *data : none;
    const auto tap = [](const QByteArray& bytes) {
        if (Configurations::get()->appConfig.socketDataPort > 0) {
            // The socket layer queues its writes to the servers' thread, while the chunk may be
            // a view of the source's buffer that the next block overwrites: it gets its own bytes.
            SocketHelper::instance()->sendVoice(QByteArray(bytes.constData(), bytes.size()));
        }
        AppHelper::instance()->writeRawDump(kRawDumpChannel, bytes);
    };
    CaptureChunk::deliver(chunk, m_status.data(), m_context, m_head.data(), tap);
}
