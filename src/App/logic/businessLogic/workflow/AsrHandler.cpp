/*
 * Starts and stops the engine along with the node and forwards the audio chunk of each device
 * message to it. With a null engine every call does nothing but still reports success.
 */
#include "logic/businessLogic/workflow/AsrHandler.h"

#include "logic/businessLogic/AsrEngine/IAsrEngine.h"

AsrHandler::AsrHandler(QSharedPointer<IAsrEngine> engine) : m_engine(std::move(engine)) {}

AsrHandler::~AsrHandler() = default;

bool AsrHandler::startHandle() {
    if (m_engine)
        m_engine->start();
    return true;
}

bool AsrHandler::stopHandle() {
    if (m_engine)
        m_engine->stop();
    return true;
}

QSharedPointer<WorkData> AsrHandler::messageHandle(QSharedPointer<WorkData> data) {
    if (!data || !data->checkType(NodeType_Device))
        return {};
    const QByteArray* chunk = data->chunk();
    if (m_engine && chunk)
        m_engine->sendAudio(*chunk);
    return {};
}
