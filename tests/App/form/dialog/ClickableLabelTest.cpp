/*
 * Tests ClickableLabel's press handling with every URL open redirected into one list. UrlRecorder
 * installs itself as the DesktopLauncher instance and as the QDesktopServices handler for file,
 * http and https. Whichever route the label takes to open a link therefore ends in opened. Its
 * destructor removes the handlers and restores the previous launcher. press delivers a synthetic
 * mouse press straight to the label.
 */
#include "qui/control/ClickableLabel.h"
#include "systems/DesktopLauncher.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

/// Keeps every URL the desktop services are asked to open for the schemes it is installed for,
/// and every one the program's desktop launcher is asked to open, in one list.
class UrlRecorder : public QObject, public DesktopLauncher {
    Q_OBJECT
public:
    // setInstance returns the launcher it replaces, kept so the destructor can put it back.
    UrlRecorder() : m_previous(DesktopLauncher::setInstance(this)) {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlRecorder() override {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        DesktopLauncher::setInstance(m_previous);
    }
    QStringList opened;

    // Forwarding to open puts URLs from the launcher route and the desktop-services route into the
    // same list.
    bool openUrl(const QUrl& url) override {
        open(url);
        return true;
    }
    bool startDetached(const QString&, const QStringList&) override { return false; }
    bool lockScreen(QString*) override { return false; }
    bool showDesktop(QString*) override { return false; }

public slots:
    // Qt invokes this slot by the name "open" given to setUrlHandler, so renaming it would
    // silently stop recording.
    void open(const QUrl& url) { opened << url.toString(); }

private:
    DesktopLauncher* m_previous;
};

// sendEvent delivers the press synchronously at (3, 3), inside the label, so effects are visible
// as soon as press returns.
void press(ClickableLabel& label, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 3), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&label, &event);
}

TEST(ClickableLabelTest, StartsEmpty) {
    ClickableLabel label;
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_FALSE(label.customData().isValid());
    EXPECT_TRUE(label.link().isEmpty());
    label.setCustomData(7);
    EXPECT_EQ(label.customData().toInt(), 7);
}

// Without a link, left, right and middle presses each emit clicked once (three in all), while back
// and forward presses emit nothing.
TEST(ClickableLabelTest, WithoutLinkReportsLeftRightAndMiddlePressesOnly) {
    UrlRecorder urls;
    ClickableLabel label;
    QSignalSpy clicks(&label, &ClickableLabel::clicked);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        press(label, button);
    EXPECT_EQ(clicks.count(), 3);
    press(label, Qt::BackButton);
    press(label, Qt::ForwardButton);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST(ClickableLabelTest, LinkOpensInsteadOfClicked) {
    struct Case {
        const char* link;
        const char* opened;
    };
    const Case cases[] = {
        {"/tmp/manual.pdf", "file:///tmp/manual.pdf"},
        {"docs/readme.txt", "file:docs/readme.txt"},
        {"https://docs.example.org/tool?page=2", "https://docs.example.org/tool?page=2"},
        {"HTTP://docs.example.org/", "http://docs.example.org/"},
    };
    for (const Case& c : cases) {
        UrlRecorder urls;
        ClickableLabel label;
        label.setLink(QString::fromUtf8(c.link));
        QSignalSpy clicks(&label, &ClickableLabel::clicked);
        // With a link set, a left press opens it instead of emitting clicked; a back press opens
        // nothing, and a right press opens it again, giving two entries.
        press(label, Qt::LeftButton);
        EXPECT_EQ(clicks.count(), 0) << c.link;
        EXPECT_EQ(urls.opened, QStringList{QString::fromUtf8(c.opened)}) << c.link;
        press(label, Qt::BackButton);
        EXPECT_EQ(urls.opened.size(), 1) << c.link;
        press(label, Qt::RightButton);
        EXPECT_EQ(urls.opened.size(), 2) << c.link;
    }
}

// A web scheme with no host is neither opened nor reported as a click.
TEST(ClickableLabelTest, WebLinkWithoutHostOpensNothing) {
    UrlRecorder urls;
    ClickableLabel label;
    label.setLink(QStringLiteral("https://"));
    QSignalSpy clicks(&label, &ClickableLabel::clicked);
    press(label, Qt::LeftButton);
    EXPECT_TRUE(urls.opened.isEmpty());
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace

#include "ClickableLabelTest.moc"
