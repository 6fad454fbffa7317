/*
 * Declares a switch whose checked state and style are Qt properties, so they can be read and set
 * through the meta-object system. Q_ENUM registers the style enum, so the style property can also
 * be set by its name.
 */
#pragma once

#include <QString>
#include <QWidget>

/// An on/off switch drawn from a pair of pictures, in four styles.
class ImageSwitch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isChecked READ isChecked WRITE setChecked)
    Q_PROPERTY(ButtonStyle buttonStyle READ buttonStyle WRITE setButtonStyle)
public:
    enum ButtonStyle { ButtonStyle_1 = 0, ButtonStyle_2 = 1, ButtonStyle_3 = 2, ButtonStyle_4 = 3 };
    Q_ENUM(ButtonStyle)

    explicit ImageSwitch(QWidget* parent = nullptr);

    bool isChecked() const { return m_checked; }
    ButtonStyle buttonStyle() const { return m_buttonStyle; }
    QString currentImage() const { return m_imgFile; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setChecked(bool isChecked);
    void setButtonStyle(ImageSwitch::ButtonStyle buttonStyle);

signals:
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Starts off and in style 4, matching the style-4 paths the constructor sets.
    bool m_checked = false;
    ButtonStyle m_buttonStyle = ButtonStyle_4;
    QString m_imgOffFile;
    QString m_imgOnFile;
    QString m_imgFile;
};
