#pragma once

#include "qui/zwidgets/IZWidget.h"

#include <QTextEdit>

/// A multi-line plain-text editor bound to one field, with a length limit.
class ZTextEdit : public QTextEdit, public IZWidget {
    Q_OBJECT
public:
    explicit ZTextEdit(QWidget* parent = nullptr);
    ~ZTextEdit() override;

    void setMaxLength(int length) { m_maxLength = length; }
    int maxLength() const { return m_maxLength; }

    void refresh() override;

public slots:
    void TextEdit_textChanged();

private:
    int m_maxLength = 500;
};
