/*
 * Builds a form in a grid: each field gets a label, an editor, and then a spacer or an extra
 * widget. Editors that carry a field name are registered with the container, so binding a data
 * object fills them. The running count of placed fields decides the cell: field k goes to grid row
 * k divided by the column count and to group k modulo it, and each group takes three grid columns.
 * Editors come either from the field registry, chosen by type code, or from the row adders.
 */
#include "qui/zwidgets/ZGroupBox.h"

#include "orm/Meta_Field.h"
#include "orm/Reflection.h"
#include "qui/zwidgets/ZCheckBox.h"
#include "qui/zwidgets/ZDateTimeEdit.h"
#include "qui/zwidgets/ZTextBox.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

ZGroupBox::ZGroupBox(QWidget* parent) : QGroupBox(parent) {
    m_grid = new QGridLayout(this);
    setLayout(m_grid);
}

ZGroupBox::~ZGroupBox() = default;

void ZGroupBox::setColumns(int columns) {
    // The placement divides by it.
    m_columns = qMax(1, columns);
}

void ZGroupBox::setSizes(int spacerWidth, int editorWidth, int labelWidth) {
    m_spacerWidth = spacerWidth;
    m_editorWidth = editorWidth;
    m_labelWidth = labelWidth;
}

void ZGroupBox::setEditable(bool on) {
    m_editable = on;
    // Spacer items have no widget and are passed over.
    for (int i = 0; i < m_grid->count(); ++i) {
        if (QWidget* widget = m_grid->itemAt(i)->widget())
            widget->setEnabled(on);
    }
}

QLabel* ZGroupBox::makeLabel(const QString& labelText) {
    return new QLabel(labelText + QLatin1Char(':'), this);
}

void ZGroupBox::registerNamed(IZWidget* editor, const QString& fieldName) {
    editor->setFieldNames({fieldName});
    addBoundWidget(editor);
}

void ZGroupBox::placeRow(QLabel* label, QWidget* editor, int rows, int columnSpan, QWidget* extra) {
    if (!label || !editor)
        return;
    // With two columns and three fields already placed, the next field goes to row 1, group 1:
    // label at grid column 3, editor at 4, spacer at 5.
    const int row = m_rowCount / m_columns;
    const int group = m_rowCount % m_columns;
    const int span = qMax(1, columnSpan);

    label->setFixedWidth(m_labelWidth);
    label->setContentsMargins(0, 3, 0, 0);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A spanning editor gets twice the editor width when that width is at least 50, else 50 per
    // spanned column; a 3-row editor is made 120 high.
    if (m_editorWidth > 0) {
        if (columnSpan <= 1)
            editor->setFixedWidth(m_editorWidth);
        else
            editor->setFixedWidth(m_editorWidth >= 50 ? 2 * m_editorWidth : columnSpan * 50);
    }
    if (rows > 1)
        editor->setFixedHeight(rows * 40);

    m_grid->addWidget(label, row, 3 * group, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(editor, row, 3 * group + 1, 1, span, Qt::AlignLeft | Qt::AlignTop);
    if (extra) {
        m_grid->addWidget(extra, row, 3 * group + span + 1);
    } else if (columnSpan <= 1) {
        m_grid->addItem(
            new QSpacerItem(m_spacerWidth, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), row,
            3 * group + span + 1);
    }
    // A wide spacer past the last group keeps the rows packed to the left; with one column and
    // span 1 it sits at grid column 4.
    m_grid->addItem(new QSpacerItem(1000, 10, QSizePolicy::Maximum, QSizePolicy::Maximum), row,
                    3 * m_columns + span);
    ++m_rowCount;
}

IDataContainer* ZGroupBox::addField(const Reflection* reflection, const QString& fieldName,
                                    const QString& labelText, int rows, int columnSpan,
                                    QLabel** outLabel) {
    if (!reflection)
        return nullptr;
    const Meta_Field* field = reflection->field(fieldName);
    if (!field)
        return nullptr;

    QWidget* editor = nullptr;
    IZWidget* bound = nullptr;
    // Type codes 0, 1 and 3 get a text box, 2 a check box and 4 a date-time editor. Any other code
    // returns before a label is made, so no row is used.
    switch (field->typeCode()) {
    case 0:
    case 1:
    case 3: {
        auto* box = new ZTextBox(this);
        editor = box;
        bound = box;
        break;
    }
    case 2: {
        auto* box = new ZCheckBox(this);
        editor = box;
        bound = box;
        break;
    }
    case 4: {
        // Its signals are still blocked, so showing the time writes nothing.
        auto* edit = new ZDateTimeEdit(this);
        edit->setDateTime(QDateTime::currentDateTime());
        editor = edit;
        bound = edit;
        break;
    }
    default:
        return nullptr;
    }
    QLabel* label = makeLabel(labelText);
    if (outLabel)
        *outLabel = label;
    registerNamed(bound, fieldName);
    placeRow(label, editor, rows, columnSpan, nullptr);
    return bound;
}

void ZGroupBox::buildFromReflection(const Reflection* reflection) {
    if (reflection) {
        // QMap iterates in key order, so rows follow the registry's keys and each label is the
        // field name itself.
        const QMap<QString, Meta_Field*> fields = reflection->fields();
        for (const Meta_Field* field : fields) {
            const QString name = field->name();
            if (AppHelper::isPagingKey(name))
                continue;
            addField(reflection, name, name, 1, 1, nullptr);
        }
    }
    addBottomSpacer();
}

void ZGroupBox::buildFromFields(const Reflection* reflection, const QString& names,
                                const QString& labels) {
    const QStringList nameList = names.split(QLatin1Char(','));
    const QStringList labelList = labels.split(QLatin1Char(','));
    // Labels a,b,c for names x,y do not match in count, so the names become the labels.
    const bool ownLabels = nameList.size() == labelList.size();
    for (int i = 0; i < nameList.size(); ++i)
        addField(reflection, nameList.at(i), ownLabels ? labelList.at(i) : nameList.at(i), 1, 1,
                 nullptr);
    if (!nameList.isEmpty())
        addBottomSpacer();
}

void ZGroupBox::addBottomSpacer() {
    // The spacer goes one grid row below the last: with two columns and five fields, the last
    // field sits in row 2 and the spacer in row 3.
    m_grid->addItem(new QSpacerItem(20, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding),
                    m_rowCount / m_columns + 1, 0, 1, m_columns);
}

void ZGroupBox::addWidgetAt(QWidget* widget, int row, int column, int rowSpan, int columnSpan) {
    if (widget)
        m_grid->addWidget(widget, row, column, rowSpan, columnSpan);
}

void ZGroupBox::setTextAt(int index, const QString& text) {
    if (index < 0 || index >= widgets.size())
        return;
    // Indices count every registered widget in order, so a non-text editor still takes its slot.
    if (auto* box = dynamic_cast<ZTextBox*>(widgets.at(index)))
        box->setText(text);
}

void ZGroupBox::setTexts(const QString& texts) {
    setTexts(texts.split(QLatin1Char(',')));
}

void ZGroupBox::setTexts(const QStringList& texts) {
    // Texts beyond the registered widgets are dropped.
    const int n = qMin(texts.size(), widgets.size());
    for (int i = 0; i < n; ++i)
        setTextAt(i, texts.at(i));
}
