#pragma once

#include "device/IDeviceListener.h"
#include "logic/businessLogic/monitor/GameMouseSettings.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <array>

/// Reads the gaming mouse, which identifies itself through reports of its own, mirrors its
/// settings report, pushes what changes to the main window and writes its settings back.
class GameDevListener : public IDeviceListener {
    Q_OBJECT
public:
    static constexpr int kReportLength = 64;
    static constexpr int kReadTimeoutMs = 100;

    explicit GameDevListener(DeviceContext* context);
    ~GameDevListener() override;

    void startListen() override;
    void stopListen() override;
    void write(QByteArray bytes) override;
    void refresh() override;
    void paste() override;
    void enter() override;

    GameMouseSettings copySettings() const;
    int modelIndex() const;
    QString deviceName() const;

    /// Holds back the DPI, rate and battery pushes of the next settings report; asks for a reset.
    bool resetDevice();
    /// Asks for the settings and parses the one report that answers.
    void parseReset();
    /// Reads the info and settings replies again and identifies the mouse from them.
    void identify();

    void setRptRate(int index);
    void setSleepTmr(int index);
    void setCurrentDpiIndex(int step);
    void setidleTime(int index);
    void setLightingOnOff(bool on);
    void setSleepEn(bool on);
    void setGameModeEnOnOff(bool on);
    void setDpiList(int mask);
    void setDpiIndexAndList(int step, int mask);
    void setLightingEffect(int lightingByte);
    void setLightingSpeed(int speed);
    void resetLightingEffect();
    void setPendingSetting(int buttonMask, int byte1, int byte2);
    void clearPendingSetting(int buttonMask);

    /// Parses one 64-byte report as it came from the mouse (the reading thread does this).
    void parseInfo(const QByteArray& report);
    bool filterReply(const QByteArray& report);
    void parseSettings(const QByteArray& report);

protected:
    void run() override;

private:
    using Report = std::array<uchar, kReportLength>;

    /// Reads one report, waiting out empty timeouts; 0 when interrupted, negative on failure.
    /// Takes the read lock for each read.
    int readReport(Report& report);
    /// The same with the read lock held by the caller for its whole exchange.
    int readReportLocked(Report& report);
    /// One read with the read lock held; -1 without a handle.
    int readOnceLocked(Report& report);
    void parseInfoLocked(const Report& report);
    void parseSettingsLocked(const Report& report);
    bool filterReplyLocked(const Report& report);
    /// Edits the last settings report and writes it back; refused before one has come.
    template <typename Edit> void editAndSend(const char* what, Edit edit);
    QByteArray settingsWrite() const;
    void sendCommand(uchar command);
    void closeHandle();
    void deviceGone(int result);
    static Report toReport(const QByteArray& bytes);

    GameMouseSettings m_settings;
    /// The last settings report, which the setters edit and send.
    Report m_settingsReport{};
    bool m_haveSettings = false;
    const std::array<uchar, 4> m_writeHeader{{0x00, 0x55, 0xAA, 0x02}};
    QString m_deviceName;
    int m_model = 0;
    mutable QMutex m_lock;
    bool m_suppressNotify = false;
    QMutex m_handleLock;
    /// One reader of the handle at a time: the reading thread per read, a query's identify or
    /// parseReset for its whole exchange. Taken before `m_handleLock` and `m_lock`.
    QMutex m_readLock;
};
