/*
 * Builds a one-line translation settings row: a source language label and combo box, an arrow with
 * a "translate into" caption between spacers, then a target combo box. The combo boxes are filled
 * from the language registry (by engine type or by setting category) or from explicit lists. Each
 * fill registers the box as a bound widget of this container and binds it to a field name.
 * onContextChanged then hands both boxes the current device's settings record and refreshes them.
 * After initLanguages has stored the engine types and the setting field, picking a source language
 * writes the matching key for the target engine into that field. If there is no match, it shows a
 * warning toast instead.
 */
#include "qui/control/TranSettingItem.h"

#include "RunEnv.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "qui/zwidgets/ZComboBox.h"

#include "LangHelper.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QFrame* plainFrame(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

// Installs a margin-free horizontal layout on the given widget, so callers only add children to
// it.
QHBoxLayout* row(QWidget* on, const QString& name, int spacing) {
    auto* layout = new QHBoxLayout(on);
    layout->setObjectName(name);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

TranSettingItem::TranSettingItem(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TranSettingItem"));
    resize(518, 22);
    setWindowTitle(QString());

    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fm"));
    frame->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    vertical->addWidget(frame);
    QHBoxLayout* outer = row(frame, QStringLiteral("fm3_hlt_2"), 20);

    QFrame* native = plainFrame(frame, QStringLiteral("fmNativeLang_2"));
    QHBoxLayout* nativeRow = row(native, QStringLiteral("fm3_hlt1_3"), 10);
    m_languageLabel = new QLabel(native);
    m_languageLabel->setObjectName(QStringLiteral("lbLanguage"));
    m_from = new ZComboBox(native, false, -1);
    m_from->setObjectName(QStringLiteral("cbTranLangFrom"));
    m_from->setMinimumWidth(150);
    nativeRow->addWidget(m_languageLabel);
    nativeRow->addWidget(m_from);
    outer->addWidget(native);

    auto* middle = new QHBoxLayout();
    middle->setObjectName(QStringLiteral("horizontalLayout"));
    middle->setSpacing(10);
    // Only the right margin is zeroed; the other three margins keep whatever values the new layout
    // already reports.
    int left = 0, top = 0, right = 0, bottom = 0;
    middle->getContentsMargins(&left, &top, &right, &bottom);
    middle->setContentsMargins(left, top, 0, bottom);
    // Matching expanding spacers on both sides keep the arrow and caption centred between the two
    // language frames.
    middle->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* arrow = new QLabel(frame);
    arrow->setObjectName(QStringLiteral("lbArrow_2"));
    arrow->setPixmap(QPixmap(QStringLiteral(":/resource/image/arrow1.png")));
    auto* into = new QLabel(frame);
    into->setObjectName(QStringLiteral("fm3_lb2_2"));
    into->setText(LangHelper::getUIString(QStringLiteral("fyw"), QStringLiteral("翻译为")));
    middle->addWidget(arrow);
    middle->addWidget(into);
    middle->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(middle);

    QFrame* target = plainFrame(frame, QStringLiteral("fmTranLang_2"));
    QHBoxLayout* targetRow = row(target, QStringLiteral("fm3_hlt1_4"), 10);
    m_to = new ZComboBox(target, false, -1);
    m_to->setObjectName(QStringLiteral("cbTranLangTo"));
    m_to->setMinimumWidth(150);
    targetRow->addWidget(m_to);
    outer->addWidget(target);
}

TranSettingItem::~TranSettingItem() = default;

// Both boxes are filled before the slot is connected, so the items added by this first fill never
// reach onFromLanguageChanged. UniqueConnection keeps repeated calls from connecting the slot more
// than once.
void TranSettingItem::initLanguages(Engines::EngineType sourceType, const QString& sourceField,
                                    Engines::EngineType targetType, const QString& settingField,
                                    const QString& targetField) {
    setFromParams(sourceType, sourceField);
    setToParams(targetType, targetField);
    m_settingField = settingField;
    connect(m_from, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TranSettingItem::onFromLanguageChanged, Qt::UniqueConnection);
}

// The stored type is the source engine that onFromLanguageChanged matches against.
void TranSettingItem::setFromParams(Engines::EngineType type, const QString& fieldName) {
    fillWithParams(m_from, type, fieldName);
    m_sourceType = type;
}

void TranSettingItem::setToParams(Engines::EngineType type, const QString& fieldName) {
    fillWithParams(m_to, type, fieldName);
    m_targetType = type;
}

// Unlike setFromParams, this leaves m_sourceType as it was, so matching still uses the previously
// stored type.
void TranSettingItem::setFromSettings(Engines::EngineCatetory category, const QString& fieldName) {
    fillWithSettings(m_from, category, fieldName);
}

void TranSettingItem::setToSettings(Engines::EngineCatetory category, const QString& fieldName) {
    fillWithSettings(m_to, category, fieldName);
}

void TranSettingItem::setFromItems(const QStringList& names, const QVariantList& keys,
                                   const QString& fieldName) {
    fillBox(m_from, names, keys, fieldName);
}

void TranSettingItem::setToItems(const QStringList& names, const QVariantList& keys,
                                 const QString& fieldName) {
    fillBox(m_to, names, keys, fieldName);
}

// m_targetType is not touched, so later matching uses the last target type set, or ENGINE_UNKNOWN
// if none was set.
void TranSettingItem::setSameTypeLanguages(Engines::EngineType type, const QString& sourceField,
                                           const QString& targetField) {
    fillWithParams(m_from, type, sourceField);
    fillWithParams(m_to, type, targetField);
    m_sourceType = type;
}

void TranSettingItem::setLanguageLabel(const QString& text) {
    m_languageLabel->setText(text);
}

// The registry's parameters for the engine type become parallel lists of display names and keys,
// in the same order.
void TranSettingItem::fillWithParams(ZComboBox* box, Engines::EngineType type,
                                     const QString& fieldName) {
    QStringList names;
    QList<QVariant> keys;
    Languages::toComboItems(RunEnv::languages()->paramsOfType(type), names, keys);
    fillBox(box, names, keys, fieldName);
}

void TranSettingItem::fillWithSettings(ZComboBox* box, Engines::EngineCatetory category,
                                       const QString& fieldName) {
    QStringList names;
    QList<QVariant> keys;
    Languages::toComboItems(RunEnv::languages()->settingsOfCategory(category), names, keys);
    fillBox(box, names, keys, fieldName);
}

// Registering the box as a bound widget is what lets onContextChanged and refresh reach it. The
// field name is the single field the box edits in the bound record.
void TranSettingItem::fillBox(ZComboBox* box, const QStringList& names, const QVariantList& keys,
                              const QString& fieldName) {
    addBoundWidget(box);
    box->setFieldNames({fieldName});
    box->addItems(names, keys);
    // The completer offers the same display names that the box now holds.
    QUIHelper::setCompleter(box, names);
}

void TranSettingItem::onFromLanguageChanged(int index) {
    // Filling the box and emptying the selection are no choice of a language.
    if (index < 0 || m_from->isFilling())
        return;
    // The item data holds the registry key that was set during filling, not the display text.
    const QString key = m_from->itemData(index).toString();
    // Looks up the target engine's parameter that corresponds to this source key; a null result
    // means the target engine has no such language.
    const Languages::LanguageParam* match =
        RunEnv::languages()->matchLanguageParam(m_sourceType, key, m_targetType);
    if (!match) {
        Toast::instance()->show(
            1,
            QCoreApplication::translate("TNotify", "翻译语言不支持%1,设置会导致翻译无法生效!")
                .arg(m_from->currentText()),
            2000);
        return;
    }
    // Without a device context or a settings record, a valid choice is silently left unwritten.
    if (DeviceContext* device = context()) {
        if (device->setting)
            device->setting->setValue(m_settingField, match->paramKey());
    }
}

// clearFirst makes the device's settings record the only bound object, and the rebind then
// replaces each box's list with it. refresh then pushes the record's values into the boxes. With
// no device or no record, the old binding stays.
void TranSettingItem::onContextChanged() {
    DeviceContext* device = context();
    if (!device || !device->setting)
        return;
    IZContainer::addData(device->setting, true);
    IZContainer::refresh();
}
