#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class ClickableLabel;
class QLabel;
class WebWindow;

/// The account badge: a circular user picture and two text lines; the picture opens the user
/// centre, the first line the login page, both in one reused page window.
class AvatarWidget : public QWidget {
    Q_OBJECT
public:
    explicit AvatarWidget(QWidget* parent = nullptr);

    void setAvatar(const QPixmap& picture);
    void setUserText(const QString& first, const QString& second);
    /// A path holding "http" as it is; "./…" below the data root's pages; else empty.
    static QString resolvePageUrl(const QString& path);
    /// Half the width and 55 % of the height of the screen under the pointer, centred there;
    /// shown and raised.
    static void presentWindow(QWidget* window);
    /// The login page: "https://" + the configured host + "/login"; empty when none is.
    static QString loginUrl();
    WebWindow* pageWindow() const { return m_window; }

public slots:
    void openUserCenter();
    void userLogin();

private:
    /// The one page window, made on first use; null when no window can be made.
    WebWindow* windowFor(const QString& url);

    ClickableLabel* m_avatar = nullptr;
    ClickableLabel* m_text1 = nullptr;
    QLabel* m_text2 = nullptr;
    WebWindow* m_window = nullptr;
};
