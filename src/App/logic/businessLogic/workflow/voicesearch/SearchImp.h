#pragma once

#include "device/ContextContainer.h"
#include "logic/businessLogic/workflow/IRecordStatus.h"
#include "logic/businessLogic/workflow/IWorkHandle.h"
#include "orm/vo/KeywordVO.h"

#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class QObject;
class TypingTextWidget;

/// The result handler of voice search: collects the final results while the key is held,
/// then opens what the first matching keyword names, or searches the web for the text.
class SearchImp : public IWorkHandle, public IRecordStatus, public ContextContainer {
public:
    /// Delay of the search after stop, so that a late final result is included.
    static constexpr int kSearchDelayMs = 800;
    /// How long the bubble stays after the search has started.
    static constexpr int kBubbleHideMs = 2000;

    SearchImp();
    ~SearchImp() override;
    SearchImp(const SearchImp&) = delete;
    SearchImp& operator=(const SearchImp&) = delete;

    /// Binds the bubble to the same device.
    void setContext(DeviceContext* context) override;

    bool startHandle() override;
    bool stopHandle() override;
    QSharedPointer<WorkData> messageHandle(QSharedPointer<WorkData> data) override;
    void recordingVol(int db) override;

    /// Opens what the first keyword matching the text names (user list, then detected
    /// programs); without a match, the web search. True when a keyword matched.
    bool search(const QString& text);

    TypingTextWidget* bubble() const { return m_pBubble.get(); }
    bool isListening() const { return m_isListening; }
    QString searchText() const;

private:
    /// The first record in list order that matches; its action is run. False when none did.
    bool matchList(const QVector<KeywordVO>& keywords, const QString& text);
    void openKeyword(const KeywordVO& keyword);
    /// A program path is started; anything else goes to the file handler.
    void openByProgramRule(const QString& path);
    void openInFileHandler(const QString& path);
    void openWebAddress(const QString& address);
    void runSearch();

    std::unique_ptr<TypingTextWidget> m_pBubble;
    std::atomic<bool> m_isListening{false};
    // Written by results on the result thread, read by the search on the GUI thread.
    mutable QMutex m_textMutex;
    QString m_strSearchText;
    /// Context of the timers: they die with the handler.
    std::unique_ptr<QObject> m_timers;
};
