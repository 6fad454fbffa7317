#pragma once

#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class DeviceContext;
class QNetworkAccessManager;
class QNetworkReply;
class QUdpSocket;
class TypingTextWidget;
class TypingTransDialog;

/// The result handler of voice typing and translation typing: turns each recognition result
/// into typing requests for the focused application, shows the running text in the caret
/// bubble, translates final sentences, relays a run's text to partner applications, and runs
/// the key action's finishing step after stop.
class TypeImp : public QObject, public IWorkHandle, public IRecordStatus {
    Q_OBJECT
public:
    /// Where partner applications listen on the loopback interface.
    static constexpr quint16 kRelayHttpPort = 10668;
    static constexpr quint16 kRelayUdpPort = 9013;
    /// Delay of the finishing steps after stop, so that a late final result is included.
    static constexpr int kFinishDelayMs = 800;

    explicit TypeImp(DeviceContext* context);
    ~TypeImp() override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    void recordingVol(int db) override;

    TypingTextWidget* typingTextWidget() const { return m_pDialog.get(); }
    TypingTransDialog* translationDialog() const { return m_transDialog.get(); }

    /// Written by the dispatcher before every start: true for translation typing.
    void setTranslation(bool translation) { m_isTranslation = translation; }
    bool isTranslation() const { return m_isTranslation; }
    /// Written by the dispatcher whenever it selects the recognition engine.
    void setEngineType(int engineType);
    int engineType() const { return m_engineType; }

    /// The final texts of the run so far.
    QString wholeText() const;

    /// The partner request body: {"cmd": "voicetext", "data", "snr"}, indented.
    static QByteArray voiceTextBody(const QString& text, const QString& serial);
    /// The partner datagram: {"text", "type": 1}, indented, in GBK; empty without the codec.
    static QByteArray udpTextDatagram(const QString& text);

signals:
    /// Queued to the GUI thread, so it names the device by its key: the receiver looks the
    /// device up and does nothing when it is gone.
    void typingSignal(QString deviceKey, QString newChar, QString OldChar, QString curWholeText,
                      int isFinish = -1);
    void typingEnterSignal(QString deviceKey);
    void clipboard(QString text);
    void vkPasteSignal();

public slots:
    void receiveText(QString text);
    void replyFinished(QNetworkReply* reply);

private:
    /// The key the typing signals name the device by.
    QString deviceKey() const;
    void prepareOutput();
    void placeTranslationDialog();
    void translateFinalText(const QString& text);
    void updateBubbleQueued(const QString& text);
    void postVoiceText(const QString& text);
    void sendUdpText(const QString& text);

    // Written by start and stop on the GUI thread and by results on the result thread.
    mutable QMutex m_textMutex;
    QString m_typedText;
    QString m_partialText;
    QString m_wholeText;

    std::unique_ptr<TypingTextWidget> m_pDialog;
    // The flags are read by results on the result thread.
    std::atomic<bool> m_isTranslation{false};
    DeviceContext* m_context = nullptr;
    std::atomic<bool> m_showInBubble{true};
    std::atomic<qint32> m_outputMode{0};
    std::atomic<bool> m_isCustomJs{false};
    std::unique_ptr<TypingTransDialog> m_transDialog;
    QNetworkAccessManager* m_networkManager = nullptr;
    std::unique_ptr<QUdpSocket> m_udpSocket;
    std::atomic<bool> m_isGoogleEngine{false};
    std::atomic<qint32> m_engineType{-1};
    Qt::ApplicationState m_appStateAtStart = Qt::ApplicationInactive;
};
