/*
 * Builds a row of an icon label, a name label, an expanding spacer and an ImageSwitch, and fills
 * it through setItem. When the path is an executable file, its system file icon is shown; any
 * other path is loaded as an image and scaled to the requested size. A toggle by the user is
 * reported as checkedChanged together with the stored path and the current name text. setChecked
 * changes only the switch's state and picture.
 */
#include "qui/control/IconCheckBoxItem.h"

#include "qui/control/ImageSwitch.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

IconCheckBoxItem::IconCheckBoxItem(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("IconCheckBoxItem"));
    resize(484, 40);
    setMinimumHeight(40);
    setWindowTitle(QString());
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("hlt2"));
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("lbAppIcon"));
    m_icon->setMinimumSize(24, 24);
    row->addWidget(m_icon);
    m_name = new QLabel(QStringLiteral("TextLabel"), this);
    m_name->setObjectName(QStringLiteral("lbAppName"));
    row->addWidget(m_name);
    row->addItem(new QSpacerItem(382, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_switch = new ImageSwitch(this);
    m_switch->setObjectName(QStringLiteral("cbEnable"));
    m_switch->setMinimumSize(40, 20);
    row->addWidget(m_switch);
    vertical->addLayout(row);

    // A direct connection: the row's signal fires inside the switch's press handling, with the
    // path and name as they are at that moment.
    connect(
        m_switch, &ImageSwitch::checkedChanged, this,
        [this](bool checked) { emit checkedChanged(checked, m_iconPath, m_name->text()); },
        Qt::DirectConnection);
}

void IconCheckBoxItem::setItem(const QString& iconPath, const QString& name, bool enabled,
                               const QSize& iconSize) {
    m_iconPath = iconPath;
    // The label is fixed to the requested size before either pixmap is made for it.
    m_icon->setFixedSize(iconSize);
    const QFileInfo info(iconPath);
    if (info.isFile() && info.isExecutable()) {
        const QIcon icon = QFileIconProvider().icon(info);
        m_icon->setPixmap(icon.pixmap(icon.actualSize(iconSize), QIcon::Normal, QIcon::Off));
    } else {
        // The image is stretched to exactly iconSize, ignoring its aspect ratio; a path that
        // cannot be loaded gives an empty pixmap.
        m_icon->setPixmap(
            QPixmap(iconPath).scaled(iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    m_name->setText(name);
    // The flag enables or disables only the switch, not the whole row.
    m_switch->setEnabled(enabled);
}

QString IconCheckBoxItem::text() const {
    return m_name->text();
}

void IconCheckBoxItem::setChecked(bool checked) {
    m_switch->setChecked(checked);
}
