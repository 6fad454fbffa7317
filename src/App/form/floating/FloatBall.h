#pragma once

#include "form/floating/FloatBallRecord.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class RecordLabel;
class TextWidget;

/// The floating bar that stands in for the minimised main window while a meeting records: a
/// blinking dot, the elapsed time and the subtitle, back-to-window and stop buttons. It also
/// hands each change of the meeting to the main window's meeting page.
class FloatBall : public QWidget {
    Q_OBJECT
public:
    explicit FloatBall(QWidget* parent = nullptr);
    ~FloatBall() override;

    const FloatBallRecord& record() const { return m_record; }
    qint64 startTimestamp() const { return m_startTimestamp; }
    QTimer* timer() { return &m_timer; }
    TextWidget* textWidget() const { return m_textWidget.get(); }
    RecordLabel* recordingLabel() const { return m_lblRecording; }
    QLabel* durationLabel() const { return m_lblDuration; }
    QPushButton* subtitleButton() const { return m_pbSubtitle; }
    QPushButton* scaleButton() const { return m_pbScale; }
    QPushButton* powerButton() const { return m_pbPower; }

    /// The elapsed time as "hh:mm:ss"; the hours are not wrapped at a day.
    static QString elapsedText(qint64 seconds);

public slots:
    void startMeeting(qlonglong timestamp, QString title);
    void stopMeeting();
    void onMeetingText(QString text);
    void loadMeetingRecord(QString filePath, QString codeID, int duration);
    void onStartMeeting(qlonglong timestamp);
    /// Shows or hides the time and the subtitle button; one flag for the whole program.
    void onClicked();
    void on_pbSubtitle_clicked();
    void on_pbScale_clicked();
    void on_pbPower_clicked();
    void onTimer();

protected:
    /// The bar's shape is its styled child's; the ball paints nothing itself.
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    /// Right edge 40 pixels inside the screen's, lower edge just above its middle.
    void place();
    void sendToPage(int kind);
    /// Invokes a slot of the main window by name; false when it has none.
    static bool callMainWindow(const char* method);

    QWidget* m_widget = nullptr;
    RecordLabel* m_lblRecording = nullptr;
    QLabel* m_lblDuration = nullptr;
    QPushButton* m_pbSubtitle = nullptr;
    QPushButton* m_pbScale = nullptr;
    QPushButton* m_pbPower = nullptr;
    std::unique_ptr<TextWidget> m_textWidget;
    qint64 m_startTimestamp = 0;
    FloatBallRecord m_record;
    QTimer m_timer;
};
