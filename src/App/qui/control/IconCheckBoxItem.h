#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class ImageSwitch;
class QLabel;

/// A row with an application icon, its name and a switch; reports the switch with the row's
/// icon path and name.
class IconCheckBoxItem : public QWidget {
    Q_OBJECT
public:
    explicit IconCheckBoxItem(QWidget* parent = nullptr);

    void setItem(const QString& iconPath, const QString& name, bool enabled, const QSize& iconSize);
    QString text() const;
    /// Sets the switch without a signal.
    void setChecked(bool checked);

signals:
    void checkedChanged(bool checked, QString iconPath, QString label);

private:
    QString m_iconPath;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    ImageSwitch* m_switch = nullptr;
};
