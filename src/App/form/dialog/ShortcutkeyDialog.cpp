/*
 * Records one key combination. KeyLineEdit's sigKeyChange fills the modifiers, key and shortcut
 * name, and the optional preset radio buttons send synthetic key presses into the same edit so
 * they follow the same path. Callers set the target setting with setShortcut before showing the
 * dialog. On accept, nothing captured means reject. The values are written to the current device's
 * settings only when the target is ShortcutSettingName, compared case-insensitively.
 */
#include "form/dialog/ShortcutkeyDialog.h"

#include "LangHelper.h"
#include "RunEnv.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "qui/control/KeyLineEdit.h"

#include "QsLog.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Compared case-insensitively in accept. The same text is the key under which the shortcut's name
// is stored.
const char* const ShortcutkeyDialog::ShortcutSettingName = "mKey_shortcut_Str";

namespace {
QString uiText(const QString& key, const QString& text) {
    return LangHelper::getUIString(key, text);
}
} // namespace

ShortcutkeyDialog::ShortcutkeyDialog(bool showPresets) : QDialog(nullptr) {
    setObjectName(QStringLiteral("ShortcutkeyDialog"));
    resize(349, 139);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("widget_2"));
    top->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    top->setMaximumHeight(80);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    leShortcut = new KeyLineEdit(top);
    leShortcut->setObjectName(QStringLiteral("leShortcut"));
    leShortcut->setMinimumHeight(30);
    // The button texts and the window title set here are replaced by LangHelper texts at the end
    // of the constructor.
    leShortcut->setToolTip(tr("0"));
    leShortcut->setStyleSheet(QStringLiteral("color:#000000"));
    topLayout->addWidget(leShortcut);
    shortcutKeyGrid = new QGridLayout;
    shortcutKeyGrid->setObjectName(QStringLiteral("shortcutKeyGrid"));
    topLayout->addLayout(shortcutKeyGrid);
    layout->addWidget(top);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("widget"));
    bottom->setMaximumHeight(40);
    auto* row = new QHBoxLayout(bottom);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(3);
    row->setContentsMargins(3, 3, 3, 3);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QFont font;
    font.setPointSize(9);
    pbOk = new QPushButton(tr("确定"), bottom);
    pbOk->setObjectName(QStringLiteral("pbOk"));
    pbCancel = new QPushButton(tr("取消"), bottom);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    for (QPushButton* b : {pbOk, pbCancel}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumSize(75, 23);
        b->setMaximumSize(75, 30);
        b->setFont(font);
        row->addWidget(b);
    }
    layout->addWidget(bottom);
    setWindowTitle(tr("快捷键设置"));
    QMetaObject::connectSlotsByName(this);

    // OK goes to the overriding accept, which may still reject.
    connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pbOk, &QPushButton::clicked, this, &ShortcutkeyDialog::accept);
    // This is the only place that fills modifiers, key and shortcut. setShortcut sets the edit's
    // text without touching them.
    connect(leShortcut, &KeyLineEdit::sigKeyChange, this,
            [this](Qt::KeyboardModifiers mods, int pressed, const QString& name) {
                modifiers = quint32(mods);
                key = pressed;
                shortcut = name;
            });
    // Removes the title bar's help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The presets and the hint are built only on request. Without them, the grid stays empty and
    // only typed keys count.
    if (showPresets) {
        leShortcut->setPlaceholderText(uiText(QStringLiteral("i18n_shortcutKeysEdit_tips"),
                                              QStringLiteral("从下方选择或按击键盘输入快捷键")));
        buildPresets();
    }
    setWindowTitle(uiText(QStringLiteral("i18n_setShortcut"), QStringLiteral("快捷键设置")));
    pbOk->setText(uiText(QStringLiteral("i18n_OK"), QStringLiteral("确定")));
    pbCancel->setText(uiText(QStringLiteral("cancel"), QStringLiteral("取消")));
}

ShortcutkeyDialog::~ShortcutkeyDialog() = default;

void ShortcutkeyDialog::buildPresets() {
    // Each entry pairs a LangHelper key with a fallback text. The key also chooses the key press
    // in shortcutKeyClicked.
    presets = {{QStringLiteral("i18n_shortcutKeyCopy_ctrlC"), QStringLiteral("复制")},
               {QStringLiteral("i18n_shortcutKeyPaste_ctrlV"), QStringLiteral("粘贴")},
               {QStringLiteral("i18n_shortcutKeyCut_ctrlX"), QStringLiteral("剪切")},
               {QStringLiteral("i18n_shortcutKeyUndo_F5"), QStringLiteral("刷新")}};
    // The group makes the radio buttons exclusive.
    presetGroup = new QButtonGroup(this);
    for (int i = 0; i < presets.size(); ++i) {
        auto* button = new QRadioButton(uiText(presets[i].first, presets[i].second), this);
        // The index becomes the object name, and shortcutKeyClicked reads it back to find the
        // entry.
        button->setObjectName(QString::number(i));
        connect(button, &QRadioButton::clicked, this, &ShortcutkeyDialog::shortcutKeyClicked);
        // Four per row: indexes 0 to 3 give row 0 and columns 0 to 3.
        shortcutKeyGrid->addWidget(button, i / 4, i % 4);
        presetGroup->addButton(button);
    }
}

void ShortcutkeyDialog::shortcutKeyClicked() {
    QObject* button = sender();
    if (!button)
        return;
    bool ok = false;
    const int i = button->objectName().toInt(&ok, 10);
    // A sender whose name is not a valid index is ignored.
    if (!ok || i < 0 || i >= presets.size())
        return;
    const QString& textKey = presets[i].first;
    int pressed = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    // Matched on the text key. "i18n_shortcutKeyUndo_F5" gives Key_F5 with no modifier, and a key
    // with no known part sends nothing.
    if (textKey.contains(QLatin1String("ctrlC"))) {
        pressed = Qt::Key_C;
        mods = Qt::ControlModifier;
    } else if (textKey.contains(QLatin1String("ctrlV"))) {
        pressed = Qt::Key_V;
        mods = Qt::ControlModifier;
    } else if (textKey.contains(QLatin1String("ctrlX"))) {
        pressed = Qt::Key_X;
        mods = Qt::ControlModifier;
    } else if (textKey.contains(QLatin1String("F5"))) {
        pressed = Qt::Key_F5;
    } else {
        return;
    }
    QKeyEvent event(QEvent::KeyPress, pressed, mods, QString(), false, 1);
    // sendEvent delivers the press synchronously, so the edit handles it like a real press and
    // emits sigKeyChange before this returns.
    QCoreApplication::sendEvent(leShortcut, &event);
}

void ShortcutkeyDialog::setShortcut(const QString& settingName, const QString& text) {
    setting = settingName;
    leShortcut->setText(text);
}

void ShortcutkeyDialog::accept() {
    // OK with nothing captured acts like cancel.
    if (shortcut.isEmpty()) {
        QDialog::reject();
        return;
    }
    // For any other setting name the dialog accepts without writing anything.
    if (setting.compare(QLatin1String(ShortcutSettingName), Qt::CaseInsensitive) == 0) {
        DeviceContext* context = RunEnv::currentDevice;
        // Without a current device or its settings, nothing is stored, but the dialog still
        // accepts.
        if (!context || !context->setting) {
            QLOG_WARN() << "ShortcutkeyDialog: no current device; the shortcut" << shortcut
                        << "is not stored";
        } else {
            // Three fixed keys hold the modifiers as an int, the key code and the shortcut name.
            context->setting->setValue(QStringLiteral("mKey_shortcut_modifiers"),
                                       QVariant(int(modifiers)));
            context->setting->setValue(QStringLiteral("mKey_shortcut_key"), QVariant(int(key)));
            context->setting->setValue(QStringLiteral("mKey_shortcut_Str"), QVariant(shortcut));
            QLOG_DEBUG() << "mKey_shortcut_Str 快捷键设置成功";
        }
    }
    QDialog::accept();
}
