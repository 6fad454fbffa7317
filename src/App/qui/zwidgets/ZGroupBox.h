#pragma once

#include "qui/zwidgets/IZContainer.h"

#include <QGroupBox>
#include <QVariantList>

class IZWidget;
class QGridLayout;
class QLabel;
class QPushButton;
class Reflection;
class ZCheckBox;
class ZComboBox;
class ZTextBox;
class ZTextEdit;

/// A group box that lays out a form of bound editors, one labelled row per field, built from a
/// class's field registry or row by row; binding a data object to it fills the whole form.
class ZGroupBox : public QGroupBox, public IZContainer {
    Q_OBJECT
public:
    explicit ZGroupBox(QWidget* parent = nullptr);
    ~ZGroupBox() override;

    /// Fields per grid row; below 1 counts as 1.
    void setColumns(int columns);
    int columns() const { return m_columns; }
    void setSizes(int spacerWidth, int editorWidth, int labelWidth);
    int editorWidth() const { return m_editorWidth; }
    int labelWidth() const { return m_labelWidth; }
    int spacerWidth() const { return m_spacerWidth; }
    int rowCount() const { return m_rowCount; }
    bool isEditable() const { return m_editable; }
    /// Enables or disables every widget of the grid, labels included.
    void setEditable(bool on);
    QGridLayout* grid() const { return m_grid; }

    /// Places one field in the next cell: label, editor, then the extra widget or a spacer.
    void placeRow(QLabel* label, QWidget* editor, int rows, int columnSpan,
                  QWidget* extra = nullptr);
    /// A row with the editor the field's type asks for, registered for binding; null for an
    /// unknown field or a type without editor.
    IDataContainer* addField(const Reflection* reflection, const QString& fieldName,
                             const QString& labelText, int rows = 1, int columnSpan = 1,
                             QLabel** outLabel = nullptr);
    /// One row per registered field but the paging keys, by upper-cased name.
    void buildFromReflection(const Reflection* reflection);
    /// Rows for comma-separated fields; the labels are used when there is one per field.
    void buildFromFields(const Reflection* reflection, const QString& names, const QString& labels);

    QPushButton* addButtonRow(const QString& labelText, const QString& buttonText);
    ZCheckBox* addCheckBoxRow(const QString& fieldName, const QString& labelText);
    ZComboBox* addComboRow(const QString& fieldName, const QString& labelText,
                           const QStringList& texts, const QVariantList& data, int columnSpan = 1);
    ZComboBox* addComboRow(const QString& fieldName, const QString& labelText, const QString& texts,
                           const QString& values, int columnSpan = 1);
    ZComboBox* addObjectComboRow(const QString& fieldName, const QString& labelText,
                                 const QVector<DataCore*>& objects, const QString& dataField,
                                 const QString& textField);
    ZTextBox* addTextRow(const QString& fieldName, const QString& labelText, int rows = 1,
                         int columnSpan = 1, bool registerWidget = true,
                         QLabel** outLabel = nullptr);
    /// A text box with an unbound combo box beside it; flag has no effect.
    void addTextComboRow(const QString& fieldName, const QString& labelText, int rows,
                         int columnSpan, bool flag, ZTextBox** outText,
                         ZComboBox** outCombo = nullptr);
    ZTextEdit* addTextEditRow(const QString& fieldName, const QString& labelText, int rows = 1,
                              int columnSpan = 1);
    /// Unnamed, registered text boxes, one per non-empty label.
    void addTextRows(const QString& labels);
    void addTextRows(const QStringList& labels);
    void addHiddenRows(int n);
    void addBottomSpacer();
    /// Into the grid as it is; the row count stays.
    void addWidgetAt(QWidget* widget, int row, int column, int rowSpan = 1, int columnSpan = 1);

    /// Texts for registered text boxes; other editors are skipped. Nothing is written back.
    void setTextAt(int index, const QString& text);
    void setTexts(const QString& texts);
    void setTexts(const QStringList& texts);

private:
    QLabel* makeLabel(const QString& labelText);
    /// Names the editor with the field and registers it.
    void registerNamed(IZWidget* editor, const QString& fieldName);

    QGridLayout* m_grid = nullptr;
    int m_columns = 1;
    int m_editorWidth = 200;
    int m_labelWidth = 120;
    int m_spacerWidth = 20;
    int m_rowCount = 0;
    bool m_editable = true;
};
