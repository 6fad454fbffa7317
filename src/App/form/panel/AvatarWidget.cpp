/*
 * Builds a small account badge from a fixed 36-pixel picture label beside a column of two text
 * labels, and cuts the picture into a circle. Clicks are wired only once a picture is set: the
 * picture opens a local user-centre page and the first text line opens a login page. Both routes
 * resolve an address, take the single page window that windowFor makes on first use, navigate it,
 * and hand it to presentWindow for sizing and showing.
 */
#include "form/panel/AvatarWidget.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "device/DeviceServices.h"
#include "form/CurrentScreen.h"
#include "form/dialog/WebWindow.h"
#include "logic/client/ServiceSettings.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

AvatarWidget::AvatarWidget(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AvatarWidget"));
    resize(144, 60);
    setWindowTitle(QStringLiteral("Form"));
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_avatar = new ClickableLabel(this);
    m_avatar->setObjectName(QStringLiteral("lbAvatar"));
    // Equal minimum and maximum fix the picture at 36 × 36, and setAvatar uses that size for the
    // round picture.
    m_avatar->setMinimumSize(36, 36);
    m_avatar->setMaximumSize(36, 36);
    row->addWidget(m_avatar, 0);
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    m_text1 = new ClickableLabel(this);
    m_text1->setObjectName(QStringLiteral("lbText1"));
    column->addWidget(m_text1);
    m_text2 = new QLabel(this);
    m_text2->setObjectName(QStringLiteral("lbText2"));
    m_text2->setMinimumHeight(16);
    column->addWidget(m_text2);
    // Stretch 1 gives the text column all the width the 36-pixel picture leaves.
    row->addLayout(column, 1);
}

void AvatarWidget::setAvatar(const QPixmap& picture) {
    QLOG_DEBUG() << "AvatarWidget::setAvatar" << picture.size() << m_avatar->size();
    // The aspect ratio is kept, so only one side reaches 36: a 72 × 36 picture becomes 36 × 18,
    // and the ellipse below is drawn over that 36 × 18 area inside a transparent 36 × 36 pixmap.
    const QPixmap scaled =
        picture.scaled(m_avatar->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap round(m_avatar->size());
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The brush tiles the scaled picture from the origin, and the ellipse starts there too, so the
    // picture fills it without an offset.
    painter.setBrush(QBrush(scaled));
    painter.drawEllipse(QRect(QPoint(0, 0), scaled.size()));
    painter.end();
    m_avatar->setPixmap(round);
    // UniqueConnection stops repeated setAvatar calls from wiring the same click twice, which
    // would open the page twice per click.
    connect(m_avatar, &ClickableLabel::clicked, this, &AvatarWidget::openUserCenter,
            Qt::UniqueConnection);
    connect(m_text1, &ClickableLabel::clicked, this, &AvatarWidget::userLogin,
            Qt::UniqueConnection);
}

void AvatarWidget::setUserText(const QString& first, const QString& second) {
    m_text1->setText(first);
    m_text2->setText(second);
}

QString AvatarWidget::resolvePageUrl(const QString& path) {
    if (path.contains(QLatin1String("http")))
        return path;
    const QString base = AppHelper::instance()->GetAppDataPath() + QStringLiteral("/assets/html");
    if (!path.startsWith(QLatin1String("./")))
        return QString();
    // "file://" + an absolute path: "file:///%1" would give four slashes on Linux.
    const QString url = QStringLiteral("file://%1/%2").arg(base, path);
    QLOG_TRACE() << "读取 - urlPath  -  " << url;
    return url;
}

QString AvatarWidget::loginUrl() {
    const QString host = ServiceSettings::loginHost();
    if (host.isEmpty())
        return QString();
    return QStringLiteral("https://") + host + QStringLiteral("/login");
}

WebWindow* AvatarWidget::windowFor(const QString& url) {
    // The address counts only on the first call; later calls return the existing window whatever
    // they pass, so callers navigate it themselves.
    if (!m_window) {
        // The window has no parent and stays for the rest of the run.
        m_window = DeviceServices::instance().createPageWindow(url, QString(),
                                                               RunEnv::currentDevice, QSize());
    }
    return m_window;
}

void AvatarWidget::openUserCenter() {
    const QString path = QStringLiteral("./%1/index.html").arg(QStringLiteral("dist"));
    WebWindow* window = windowFor(resolvePageUrl(path));
    // The window is null when it could not be made, and nothing is shown then.
    if (!window)
        return;
    const QString url = resolvePageUrl(path);
    window->navigateToUrl(url);
    QLOG_DEBUG() << "读取 - urlPath  -  " << url;
    window->setTitle(
        LangHelper::getUIString(QStringLiteral("i18n_user_center"), QStringLiteral("用户中心")));
    presentWindow(window);
}

void AvatarWidget::userLogin() {
    const QString url = loginUrl();
    if (url.isEmpty()) {
        QLOG_WARN() << "login host not configured (" << ServiceSettings::LoginHostKey << ")";
        return;
    }
    WebWindow* window = windowFor(resolvePageUrl(url));
    if (!window)
        return;
    window->navigateToUrl(resolvePageUrl(url));
    presentWindow(window);
}

void AvatarWidget::presentWindow(QWidget* window) {
    presentPageWindow(window);
}
