/*
 * Builds and maintains the widget tree shared by the two translation windows. setupUi creates
 * every widget once and fills the public pointers, which are the form's only state; Kind decides
 * whether there is a minimise or a send button and how the panel is sized. It then connects the
 * dialog's "on_" slots by object name. The non-static methods all work on the widgets setupUi
 * made, so it has to run first. retranslate and refreshTexts re-text the tree and rebuild the
 * language lists for the UI language, and the rest serve single buttons or setting changes.
 */
#include "form/dialog/TranslationForm.h"

#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/zwidgets/ZComboBox.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "config/Configurations.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "qui/Toast.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QReadLocker>
#include <QSpacerItem>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* const copyIcon = ":/resource/image/screenshot/translate_copy.png";
const char* const playIcon = ":/resource/image/screenshot/translate_play.png";

// Used on both sides of each button row and of the title bar's language pair, so those items stay
// centred and the spare width is split between the two spacers.
QSpacerItem* expandingSpacer() {
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QHBoxLayout* rowLayout(QWidget* parent, const char* name) {
    auto* row = new QHBoxLayout(parent);
    row->setObjectName(QString::fromLatin1(name));
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

QFrame* frame(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// A null icon path leaves the button without an icon, as for the minimise and send buttons. The
// text set here is only a fallback until retranslate replaces it.
template <typename Button>
Button* button(QWidget* parent, const char* name, const QString& text, const char* icon) {
    auto* b = new Button(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    if (icon)
        b->setIcon(QIcon(QString::fromLatin1(icon)));
    return b;
}
} // namespace

void TranslationForm::setupUi(QDialog* dialog, Kind kind) {
    // A name the caller already set is kept. Only an unnamed dialog gets the default name for its
    // kind.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(kind == ResultDialog ? QStringLiteral("TranslationDialog")
                                                   : QStringLiteral("TypingTransDialog"));
    dialog->resize(620, 465);
    dialog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    dialog->setMinimumSize(0, 0);
    dialog->setStyleSheet(QString());
    dialog->setProperty("canMove", true);

    horizontalLayout = new QHBoxLayout(dialog);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    fmIcon = frame(dialog, "fmIcon");
    vltIcon = new QVBoxLayout(fmIcon);
    vltIcon->setObjectName(QStringLiteral("vltIcon"));
    vltIcon->setSpacing(0);
    vltIcon->setContentsMargins(0, 0, 0, 0);
    lbToTranslate = new ClickableLabel(fmIcon);
    lbToTranslate->setObjectName(QStringLiteral("lbToTranslate"));
    lbToTranslate->setPixmap(
        QPixmap(QStringLiteral(":/resource/image/screenshot/translate_unseleted.png")));
    lbToTranslate->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    vltIcon->addWidget(lbToTranslate);
    vltIcon->addItem(new QSpacerItem(5, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addWidget(fmIcon);

    fmDialog = frame(dialog, "fmDialog");
    // The result panel gets a minimum height and a white background. The typing panel instead
    // expands both ways, has no size bounds and no background of its own, and so takes all the
    // free space.
    if (kind == ResultDialog) {
        fmDialog->setMinimumHeight(225);
        fmDialog->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    } else {
        fmDialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        fmDialog->setMinimumSize(0, 0);
        fmDialog->setMaximumSize(16777215, 16777215);
        fmDialog->setAutoFillBackground(false);
        fmDialog->setStyleSheet(QString());
    }
    fmDialog->setFrameShape(QFrame::StyledPanel);
    verticalLayout = new QVBoxLayout(fmDialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    fmTitleBar = frame(fmDialog, "fmTitleBar");
    fmTitleBar->setMinimumHeight(32);
    hltTitleBar = rowLayout(fmTitleBar, "hltTitleBar");
    hltTitleBar->addItem(expandingSpacer());
    cbTranslationLangFrom = new ZComboBox(fmTitleBar);
    cbTranslationLangFrom->setObjectName(QStringLiteral("cbTranslationLangFrom"));
    hltTitleBar->addWidget(cbTranslationLangFrom);
    label = new ClickableLabel(fmTitleBar);
    label->setObjectName(QStringLiteral("label"));
    QFont arrowFont = label->font();
    arrowFont.setPointSize(12);
    arrowFont.setBold(false);
    label->setFont(arrowFont);
    label->setFrameShadow(QFrame::Plain);
    label->setText(QStringLiteral("->"));
    hltTitleBar->addWidget(label);
    cbTranslationLangTo = new ZComboBox(fmTitleBar);
    cbTranslationLangTo->setObjectName(QStringLiteral("cbTranslationLangTo"));
    hltTitleBar->addWidget(cbTranslationLangTo);
    hltTitleBar->addItem(expandingSpacer());
    // btnMin stays null in the typing window, so code shared by both kinds must not assume it
    // exists.
    if (kind == ResultDialog) {
        btnMin = button<QPushButton>(fmTitleBar, "btnMin", QString(), nullptr);
        btnMin->setMaximumWidth(26);
        hltTitleBar->addWidget(btnMin);
    }
    btnClose =
        button<QPushButton>(fmTitleBar, "btnClose", QString(), ":/resource/image/close_x2.png");
    btnClose->setIconSize(QSize(14, 14));
    hltTitleBar->addWidget(btnClose);
    verticalLayout->addWidget(fmTitleBar);

    teText = new QTextEdit(fmDialog);
    teText->setObjectName(QStringLiteral("teText"));
    verticalLayout->addWidget(teText);

    fmButtons1 = frame(fmDialog, "fmButtons1");
    hltButtons_2 = rowLayout(fmButtons1, "hltButtons_2");
    hltButtons_2->addItem(expandingSpacer());
    btnCopySource =
        button<QPushButton>(fmButtons1, "btnCopySource", QStringLiteral("复制"), copyIcon);
    hltButtons_2->addWidget(btnCopySource);
    btnPlaySource =
        button<AnimationButton>(fmButtons1, "btnPlaySource", QStringLiteral("播报"), playIcon);
    hltButtons_2->addWidget(btnPlaySource);
    btnTranslate = button<QPushButton>(fmButtons1, "btnTranslate", QStringLiteral("翻译"),
                                       ":/resource/image/screenshot/typing_translate.png");
    hltButtons_2->addWidget(btnTranslate);
    hltButtons_2->addItem(expandingSpacer());
    verticalLayout->addWidget(fmButtons1);

    lbTranslationTitle = new QLabel(fmDialog);
    lbTranslationTitle->setObjectName(QStringLiteral("lbTranslationTitle"));
    lbTranslationTitle->setText(QStringLiteral("译文"));
    verticalLayout->addWidget(lbTranslationTitle);

    teTranslation = new QTextEdit(fmDialog);
    teTranslation->setObjectName(QStringLiteral("teTranslation"));
    verticalLayout->addWidget(teTranslation);

    fmButtons = frame(fmDialog, "fmButtons");
    hltButtons = rowLayout(fmButtons, "hltButtons");
    hltButtons->addItem(expandingSpacer());
    btnTextSize = button<QToolButton>(fmButtons, "btnTextSize", QStringLiteral("文本大小"),
                                      ":/resource/image/screenshot/translate_fontsize.png");
    btnTextSize->setPopupMode(QToolButton::InstantPopup);
    hltButtons->addWidget(btnTextSize);
    btnCopy = button<QPushButton>(fmButtons, "btnCopy", QStringLiteral("复制"), copyIcon);
    hltButtons->addWidget(btnCopy);
    btnPlay = button<AnimationButton>(fmButtons, "btnPlay", QStringLiteral("播报"), playIcon);
    hltButtons->addWidget(btnPlay);
    hltButtons->addItem(expandingSpacer());
    verticalLayout->addWidget(fmButtons);

    // btnSend stays null in the result dialog, which is why retranslate checks it before setting
    // its text.
    if (kind == TypingWindow) {
        btnSend = button<QPushButton>(fmDialog, "btnSend", QStringLiteral("发送"), nullptr);
        verticalLayout->addWidget(btnSend);
    }

    horizontalLayout->addWidget(fmDialog);
    // Stretch 1 on index 1, the panel, gives it all the extra width, while the icon tile at index
    // 0 keeps its natural size.
    horizontalLayout->setStretch(1, 1);

    // This runs last because it matches each child's object name to slots named
    // on_<objectName>_<signal>, so every child must already exist and be named. For example,
    // btnCopy's clicked reaches on_btnCopy_clicked.
    QMetaObject::connectSlotsByName(dialog);
}

void TranslationForm::retranslate(QObject* receiver) {
    btnTextSize->setText(
        LangHelper::getUIString(QStringLiteral("i18n_fontsize"), QStringLiteral("字体大小")));
    const QString copy =
        LangHelper::getUIString(QStringLiteral("i18n_copy"), QStringLiteral("复制"));
    const QString speak =
        LangHelper::getUIString(QStringLiteral("i18n_speaker"), QStringLiteral("播报"));
    btnCopy->setText(copy);
    btnPlay->setText(speak);
    btnCopySource->setText(copy);
    btnPlaySource->setText(speak);
    btnTranslate->setText(
        LangHelper::getUIString(QStringLiteral("i18n_translate"), QStringLiteral("翻译")));
    if (btnSend)
        btnSend->setText(
            LangHelper::getUIString(QStringLiteral("i18n_send"), QStringLiteral("发送")));
    lbTranslationTitle->setText(
        LangHelper::getUIString(QStringLiteral("i18n_trans_text"), QStringLiteral("译文")));

    struct Entry {
        const char* key;
        const char* text;
        int size;
    };
    static const Entry entries[] = {
        {"i18n_small", "小", 9}, {"i18n_medium", "中", 12}, {"i18n_large", "大", 14}};
    const QList<QAction*> actions = btnTextSize->actions();
    // On the first call the button has no actions, so the three entries become actions whose data
    // is the point size (9, 12 or 14). Each action's triggered signal is connected by name to the
    // receiver's btnTextSize_triggered, so the receiver must declare that slot. Later calls only
    // re-text the actions that exist, so the menu and its connections are made once.
    for (int i = 0; i < 3; ++i) {
        const QString text = LangHelper::getUIString(QString::fromLatin1(entries[i].key),
                                                     QString::fromUtf8(entries[i].text));
        if (!actions.isEmpty()) {
            if (i < actions.size())
                actions[i]->setText(text);
            continue;
        }
        auto* action = new QAction(text, btnTextSize);
        action->setData(entries[i].size);
        btnTextSize->addAction(action);
        QObject::connect(action, SIGNAL(triggered()), receiver, SLOT(btnTextSize_triggered()));
    }
}

void TranslationForm::refreshTexts(QObject* receiver, QString& uiLanguage,
                                   const std::function<void(bool on)>& connectLists,
                                   const std::function<void()>& fill,
                                   const std::function<void()>& select) {
    const QString language = Configurations::get()->appConfig.language;
    // The comparison ignores case. An empty uiLanguage, as on the first call, always takes the
    // full rebuild path below.
    if (!uiLanguage.isEmpty() && uiLanguage.compare(language, Qt::CaseInsensitive) == 0) {
        select();
        return;
    }
    uiLanguage = language;
    QLOG_DEBUG() << "refresh I18N ui - curUiLanguage - " << uiLanguage
                 << ", Configurations::get()->appConfig.language - " << language;
    // The lists stay disconnected through retranslate, fill and select. This keeps the index
    // changes from clearing, refilling and selecting away from the dialog's change slot, which in
    // the typing window writes the setting and starts a translation. Reconnecting only after
    // select keeps that order.
    connectLists(false);
    retranslate(receiver);
    fill();
    select();
    connectLists(true);
}

void TranslationForm::fillLanguageLists(
    const std::function<void(QStringList& names, QList<QVariant>& keys)>& sourceItems) {
    cbTranslationLangFrom->view()->setStyleSheet(QStringLiteral("color: #000000"));
    cbTranslationLangTo->view()->setStyleSheet(QStringLiteral("color: #000000"));
    Languages* catalogue = Languages::instance();
    QStringList names;
    QList<QVariant> keys;
    // The source list is cleared before sourceItems runs, and names and keys are emptied before
    // the target list is filled, so each list gets only its own items. The caller decides the
    // source items; the target items always come from the catalogue's translation category.
    cbTranslationLangFrom->clearItems();
    sourceItems(names, keys);
    cbTranslationLangFrom->addItems(names, keys);
    names.clear();
    keys.clear();
    cbTranslationLangTo->clearItems();
    Languages::toComboItems(catalogue->settingsOfCategory(Engines::TRANS), names, keys);
    cbTranslationLangTo->addItems(names, keys);
}

void TranslationForm::applyTitleColour(const DeviceContext* context) {
    QString colour;
    if (context) {
        // The read lock is held only while the product is chosen and its colour is copied into the
        // local string, so the stylesheet is built after the lock is released. productInfo is
        // preferred over product when both are set.
        QReadLocker lock(&ProductInfo::dataLock());
        const ProductInfo* product = context->productInfo ? context->productInfo : context->product;
        if (product)
            colour = product->backgroundColor;
    }
    // The colour is stored without '#': "336699" gives "background-color:#336699;". No context, no
    // product or an empty colour gives the fixed orange.
    fmTitleBar->setStyleSheet(colour.isEmpty()
                                  ? QStringLiteral("background-color: rgb(255, 159, 26);")
                                  : QStringLiteral("background-color:#%1;").arg(colour));
}

void TranslationForm::scaleForScreen(QWidget* window, const UISizeFactorTable& table,
                                     bool keepFixedSize) {
    ScreenScaler* scaler = ScreenScaler::instance();
    // The found entry is a key plus a (factor, point size) pair taken from the table. For example,
    // the 2560x1440 row at 150 gives factor 1.3 and point size 13.
    const QPair<QString, UISizeFactor> found = scaler->findUISizeFactorValue(table);
    // The scaler keeps the last key applied to each window. When the new key matches it, scaling
    // is skipped, so showing the same window again on the same setup does not scale it twice.
    if (scaler->m_appliedSizeKeys.value(window) == found.first)
        return;
    scaler->m_appliedSizeKeys.insert(window, found.first);
    const float factor = float(found.second.first);
    scaler->scaleWidget(window, factor, factor, int(found.second.second), keepFixedSize, QString());
}

void TranslationForm::applyFontSize(int pointSize) {
    // setFontPointSize only affects text inserted afterwards. So each area's plain text is saved,
    // the area cleared, and the text set again in the new size. Any rich formatting is lost.
    for (QTextEdit* area : {teText, teTranslation}) {
        const QString text = area->toPlainText();
        area->clear();
        area->setFontPointSize(pointSize);
        area->setPlainText(text);
    }
}

void TranslationForm::copyText(QTextEdit* area) {
    QClipboard* clipboard = QApplication::clipboard();
    // An empty area still copies and still shows the success toast, for one second.
    clipboard->clear();
    clipboard->setText(area->toPlainText());
    Toast::instance()->show(0,
                            LangHelper::getUIString(QStringLiteral("i18n_app_copy_success"),
                                                    QStringLiteral("复制成功")),
                            1000);
}

// Keys are resolution strings mapped to scale percentages, and each value is a (factor, point
// size) pair. Only the listed percentages exist: 1920x1080 stops at 175, and its rows carry -1
// where the other rows give a point size.
UISizeFactorTable TranslationForm::sizeTable() {
    UISizeFactorTable t;
    t[QStringLiteral("1920x1080")] = {
        {100, {1.0, -1}}, {125, {1.0, -1}}, {150, {1.1, -1}}, {175, {1.2, -1}}};
    t[QStringLiteral("2560x1440")] = {{100, {1.2, 15}}, {125, {1.2, 13}}, {150, {1.3, 13}},
                                      {175, {1.4, 13}}, {200, {1.4, 12}}, {225, {1.4, 12}}};
    t[QStringLiteral("2560x1600")] = {{100, {1.2, 15}}, {125, {1.2, 13}}, {150, {1.3, 13}},
                                      {175, {1.4, 13}}, {200, {1.4, 12}}, {225, {1.4, 12}},
                                      {250, {1.5, 13}}, {300, {1.5, 13}}};
    t[QStringLiteral("2736x1824")] = {{100, {1.6, 17}}, {125, {1.6, 17}}, {150, {1.6, 16}},
                                      {175, {1.6, 16}}, {200, {1.6, 15}}, {225, {1.6, 15}},
                                      {250, {1.7, 14}}, {300, {1.7, 14}}};
    t[QStringLiteral("3840x2160")] = {{100, {2.2, 23}}, {125, {2.3, 23}}, {150, {2.5, 23}},
                                      {175, {2.5, 22}}, {200, {2.3, 18}}, {225, {2.4, 16}},
                                      {250, {2.5, 15}}, {300, {3.0, 13}}, {350, {2.5, 13}}};
    return t;
}
