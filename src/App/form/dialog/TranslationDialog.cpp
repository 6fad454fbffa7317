/*
 * Shows captured source text and its translation in a frameless, always-on-top tool window built
 * by TranslationForm and bound to a DeviceContext, whose settings hold the source and target
 * languages under the keys given at construction. Language lists are filled according to the mode,
 * selected from the settings, and written back on change, after which the text is translated
 * again. In mode 1 a source change emits reSnapShotTranslation instead. Translation results arrive
 * through TranslationClient callbacks guarded by QPointer. Read-aloud goes through a replaceable
 * play and stop pair that defaults to VoicePlayer; playback keys carry a per-dialog number, and
 * each button keeps a run number so that a late completion cannot reset a newer run.
 */
#include "form/dialog/TranslationDialog.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "Util.h"
#include "config/language/Languages.h"
#include "device/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/dialog/TranslationForm.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"
#include "logic/client/TranslationClient.h"
#include "logic/common/VoicePlayer.h"
#include "qui/Toast.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/zwidgets/ZComboBox.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"
#include "util/StatUtil.h"
#include "util/iconhelper.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>

#include <atomic>

namespace {
const char* const playIcon = ":/resource/image/screenshot/translate_play.png";
const char* const playingIcon = ":/resource/image/screenshot/translate_play_2.png";

// Guards the seam, which setReadAloud writes and currentReadAloud copies.
QMutex readAloudLock;
// A function-local static, built on first use and shared by all dialogs.
TranslationDialog::ReadAloud& readAloudSeam() {
    static TranslationDialog::ReadAloud seam;
    return seam;
}

// Returns a copy made under the lock, so callers use it after unlocking; empty members are filled
// in the copy only, so the stored seam keeps exactly what was set.
TranslationDialog::ReadAloud currentReadAloud() {
    QMutexLocker lock(&readAloudLock);
    TranslationDialog::ReadAloud r = readAloudSeam();
    if (!r.play)
        r.play = [](const QString& text, const QString& language, const QString& key,
                    std::function<void(int, QString)> done) {
            VoicePlayer::instance()->playVoice(text, language, key, std::move(done));
        };
    if (!r.stop)
        r.stop = [](const QString& key) { VoicePlayer::instance()->stop(key); };
    return r;
}

// Each dialog takes the incremented value, so the first gets 1; the counter never goes down, so
// numbers are never reused.
std::atomic<int> dialogCount{0};

// Dynamic property on each play button holding its current run number.
const char* const runProperty = "readAloudRun";

/// Marks the button playing or idle; a start gives the button a new run number.
int setPlaying(AnimationButton* button, bool playing) {
    // The run number starts at 0 because an unset property converts to 0, and only a start adds
    // one: first start 1, stop 1, next start 2.
    button->setIcon(QIcon(QString::fromLatin1(playing ? playingIcon : playIcon)));
    button->setVoiceWork(playing);
    const int run = button->property(runProperty).toInt() + (playing ? 1 : 0);
    button->setProperty(runProperty, run);
    return run;
}
} // namespace

// Takes the same lock as currentReadAloud; runs already started keep the copy they took.
void TranslationDialog::setReadAloud(ReadAloud readAloud) {
    QMutexLocker lock(&readAloudLock);
    readAloudSeam() = std::move(readAloud);
}

TranslationDialog::TranslationDialog(int mode, DeviceContext* ctx, const QString& sourceKey,
                                     const QString& targetKey, QWidget* parent)
    : QDialog(parent), m_form(std::make_unique<TranslationForm>()), m_mode(mode),
      m_number(++dialogCount), m_sourceKey(sourceKey), m_targetKey(targetKey) {
    // Must come first: every widget used below is created by setupUi.
    m_form->setupUi(this, TranslationForm::ResultDialog);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_form->btnMin->hide();
    setAttribute(Qt::WA_TranslucentBackground);

    // Only the dialog's own context: the binders' round (IContextBinder) is not for a dialog
    // still being made.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    ContextContainer::setContext(ctx);
    connect(m_form->lbToTranslate, &ClickableLabel::clicked, this,
            &TranslationDialog::lbToTranslate_clicked);

    m_form->applyTitleColour(ctx);

    m_form->connectLanguageLists(this, &TranslationDialog::translationLang_changed, true);

    // The form calls back fillLanguageLists and selectLanguages through the member pointers passed
    // in refreshI18n.
    refreshI18n();
    // Kept for scaleForScreen in showEvent.
    m_sizeTable = TranslationForm::sizeTable();
    m_form->btnPlay->initAnimation();
    m_form->btnPlaySource->initAnimation();
    IconHelper::setIcon(m_form->btnMin, QChar(0xE624), 16);
    m_form->label->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    m_form->teText->setFontPointSize(11);
    m_form->teTranslation->setFontPointSize(11);
    m_form->lbToTranslate->setFixedSize(62, 62);

    QLOG_DEBUG() << "TranslationDialogSize: " << size();
    resize(620, 465);
    QLOG_DEBUG() << "TranslationDialogSize-resize: " << size();
    // Taken after the resize, so the scaler records 620 by 465 as the original size.
    ScreenScaler::instance()->saveOriginalSizes(this);
    // Starts with only the icon visible; lbToTranslate_clicked reveals the panel.
    setPanelHidden(true);
}

TranslationDialog::~TranslationDialog() = default;

QString TranslationDialog::setting(const QString& key) const {
    // Converts the base class's setting value, so an absent key gives an empty string.
    return settingValue(key).toString();
}

// Without a context or its settings the value is dropped without notice.
void TranslationDialog::writeSetting(const QString& key, const QVariant& value) {
    // Through the notifying setter: the settings store writes the file on the change.
    if (m_context && m_context->setting)
        m_context->setting->setValue(key, value);
}

void TranslationDialog::setText(const QString& text) {
    m_form->teText->setPlainText(text);
}

void TranslationDialog::appendTranslation(const QString& text) {
    // Accumulates in m_translation and shows the whole string; on_btnTranslate_clicked clears it
    // before appending a new result.
    m_translation += text;
    m_form->teTranslation->setPlainText(m_translation);
}

void TranslationDialog::setIconHidden(bool hidden) {
    m_form->fmIcon->setHidden(hidden);
}

void TranslationDialog::setPanelHidden(bool hidden) {
    m_form->fmDialog->setHidden(hidden);
}

void TranslationDialog::onContextChanged() {
    // Reapplies the stored font size whenever the context changes.
    if (!m_context || !m_context->setting)
        return;
    m_form->applyFontSize(m_context->setting->translation_fontSize);
}

QString TranslationDialog::playbackKey(const AnimationButton* button) const {
    // With button btnPlay in dialog 3, gives "TranslationDialogbtnPlay#3", so two dialogs never
    // stop each other's playback.
    return QStringLiteral("TranslationDialog") + button->objectName() +
           QStringLiteral("#%1").arg(m_number);
}

void TranslationDialog::refreshI18n() {
    m_form->refreshI18n(this, m_uiLanguage, &TranslationDialog::translationLang_changed,
                        &TranslationDialog::fillLanguageLists, &TranslationDialog::selectLanguages);
}

void TranslationDialog::fillLanguageLists() {
    // Clearing the caches makes selectLanguages reselect both lists after a refill.
    m_selectedTarget.clear();
    m_selectedSource.clear();
    m_form->fillLanguageLists([this](QStringList& names, QList<QVariant>& keys) {
        // Mode 1 lists the language params of the BAIDU_OCR engine; other modes add the automatic
        // entry with key "auto".
        if (m_mode == 1) {
            Languages::toComboItems(Languages::instance()->paramsOfType(Engines::BAIDU_OCR), names,
                                    keys);
        } else {
            names << LangHelper::getUIString(QStringLiteral("i18n_automatic"),
                                             QStringLiteral("自动"));
            keys << QStringLiteral("auto");
        }
    });
}

void TranslationDialog::selectLanguages() {
    if (!m_context || !m_context->setting)
        return;
    const QString target = setting(m_targetKey);
    // Reselects only when the setting differs from the value selected last time.
    if (target != m_selectedTarget) {
        m_selectedTarget = target;
        QLOG_DEBUG() << "langParamTo - " << target;
        m_form->cbTranslationLangTo->selectData(target);
    }
    const QString source = setting(m_sourceKey);
    if (source != m_selectedSource) {
        m_selectedSource = source;
        QLOG_DEBUG() << "langParamFrom - " << source;
        m_form->cbTranslationLangFrom->selectData(source);
    }
}

QString TranslationDialog::currentData(bool source) const {
    const ZComboBox* box = source ? m_form->cbTranslationLangFrom : m_form->cbTranslationLangTo;
    // Returns the language key stored as user data, not the displayed name.
    return box->currentData(Qt::UserRole).toString();
}

void TranslationDialog::showEvent(QShowEvent* event) {
    // Scales before the base show, so the window first appears at the scaled size.
    TranslationForm::scaleForScreen(this, m_sizeTable, true);
    QDialog::showEvent(event);
}

void TranslationDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Hiding, including through the close button, stops both read-alouds; each stop is skipped if
    // that button is idle.
    stopReadAloud(m_form->btnPlay);
    stopReadAloud(m_form->btnPlaySource);
}

void TranslationDialog::lbToTranslate_clicked(QMouseEvent*) {
    // Cancels the fade, then swaps the icon for the panel.
    GetwordTranslateImpl::instance()->cancelFade();
    QLOG_DEBUG() << "lbToTranslate_clicked";
    setPanelHidden(false);
    setIconHidden(true);
    if (QScreen* screen = AppHelper::getCurrentScreen()) {
        const QRect area = screen->availableGeometry();
        // Pulls the dialog left or up only: with an available right edge of 1919, a width of 620
        // and x 1500, x becomes min(1500, 1299) = 1299.
        const QPoint target(qMin(x(), area.right() - width()), qMin(y(), area.bottom() - height()));
        if (target != pos())
            move(target);
    }
    // Translates with the languages currently selected in the lists.
    translate(currentData(true), currentData(false));
    StatUtil::sendFunctionEvent(10, QDateTime::currentDateTime(), QDateTime(), m_context);
}

void TranslationDialog::on_btnClose_clicked() {
    hide();
}

void TranslationDialog::on_btnMin_clicked() {
    showMinimized();
}

void TranslationDialog::translate(QString source, QString target) {
    if (!m_context || !m_context->setting) {
        QLOG_ERROR_STAT("Not context is set!!");
        return;
    }
    // An empty language falls back to the stored setting.
    if (target.isEmpty())
        target = setting(m_targetKey);
    if (source.isEmpty())
        source = setting(m_sourceKey);
    // A dialog destroyed before the answer arrives is skipped by the check in the callback.
    QPointer<TranslationDialog> self(this);
    TranslationClient::instance()->translate(
        m_form->teText->toPlainText(), source, target,
        [self](const QString& result, int, QString from, QString to) {
            if (!self)
                return;
            self->m_form->teTranslation->setPlainText(result);
            // The languages the result reports are what the play buttons read aloud in.
            self->m_resultSource = from;
            self->m_resultTarget = to;
            QLOG_DEBUG() << "TranslationDialog::toTranslateText translate() resultlangFrom = "
                         << from << " resultLangTo = " << to << "result = " << result;
        });
}

void TranslationDialog::translationLang_changed(int) {
    // The sender tells which list changed, so only that list's setting is written.
    QObject* from = sender();
    if (from == m_form->cbTranslationLangFrom)
        writeSetting(m_sourceKey, currentData(true));
    else if (from == m_form->cbTranslationLangTo)
        writeSetting(m_targetKey, currentData(false));
    // In mode 1 a source change asks for a new snapshot instead of translating the current text.
    if (m_mode == 1 && from == m_form->cbTranslationLangFrom) {
        emit reSnapShotTranslation();
        return;
    }
    translate(currentData(true), currentData(false));
}

void TranslationDialog::on_btnTranslate_clicked() {
    if (!m_context || !m_context->setting) {
        QLOG_ERROR_STAT("Not context is set!!");
        return;
    }
    QPointer<TranslationDialog> self(this);
    // Uses the stored settings rather than the lists' current data.
    TranslationClient::instance()->translate(
        m_form->teText->toPlainText(), setting(m_sourceKey), setting(m_targetKey),
        [self](const QString& result, int, QString from, QString to) {
            if (!self)
                return;
            self->m_translation.clear();
            self->appendTranslation(result);
            self->m_resultSource = from;
            self->m_resultTarget = to;
            QLOG_DEBUG() << "TranslationDialog::toTranslateText translate() resultlangFrom = "
                         << from << " resultLangTo = " << to << "result = " << result;
        });
}

void TranslationDialog::btnTextSize_triggered() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // The action carries the font size as its data; it is both saved and applied at once.
    const int size = action->data().toInt();
    writeSetting(QStringLiteral("translation_fontSize"), size);
    m_form->applyFontSize(size);
}

void TranslationDialog::on_btnCopy_clicked() {
    TranslationForm::copyText(m_form->teTranslation);
}

void TranslationDialog::on_btnCopySource_clicked() {
    TranslationForm::copyText(m_form->teText);
}

void TranslationDialog::on_btnPlay_clicked() {
    // Reads the translation in the target language reported by the last result.
    readAloud(m_resultTarget, m_form->teTranslation, m_form->btnPlay);
}

void TranslationDialog::on_btnPlaySource_clicked() {
    // Reads the source text in the source language reported by the last result.
    readAloud(m_resultSource, m_form->teText, m_form->btnPlaySource);
}

void TranslationDialog::stopReadAloud(AnimationButton* button) {
    // An idle button has nothing to stop.
    if (!button->voiceWork())
        return;
    currentReadAloud().stop(playbackKey(button));
    // Keeps the run number, so only a new start makes an older completion stale.
    setPlaying(button, false);
}

void TranslationDialog::readAloud(const QString& language, QTextEdit* area,
                                  AnimationButton* button) {
    // A second press on a playing button stops it instead of starting again.
    if (button->voiceWork()) {
        stopReadAloud(button);
        QLOG_DEBUG() << "set voice work : " << button->voiceWork();
        return;
    }
    const QString text = area->toPlainText();
    if (text.isEmpty()) {
        Toast::instance()->show(1,
                                LangHelper::getUIString(QStringLiteral("i18n_no_text"),
                                                        QStringLiteral("没有播报的文本")),
                                2000);
        return;
    }
    // Maps the language from its BAIDU_TRANS param to the matching GOOGLE_TTS param, whose code is
    // what playback receives.
    Languages::LanguageParam* param = Languages::instance()->matchLanguageParam(
        Engines::BAIDU_TRANS, language, Engines::GOOGLE_TTS);
    qDebug() << "TranslationDialog::on_btnPlay_clicked";
    if (!param) {
        Toast::instance()->show(1,
                                LangHelper::getUIString(QStringLiteral("i18n_not_support_speaker"),
                                                        QStringLiteral("当前翻译语言不支持播报")),
                                2000);
        return;
    }
    // Marks the button playing and takes this run's number before the work starts.
    const int run = setPlaying(button, true);
    const QString speech = param->code;
    const QString key = playbackKey(button);
    // Copied now, so a later setReadAloud does not change this run.
    const ReadAloud player = currentReadAloud();
    // The completion comes on the worker thread; the button is only touched on the GUI
    // thread, and not at all once the dialog is gone.
    QPointer<AnimationButton> target(button);
    // The application object lives on the GUI thread, so the queued lambda below runs there.
    QObject* gui = QCoreApplication::instance();
    // The player, text, language, key and run number are captured by value for the worker thread.
    Util::runInThread([player, text, speech, key, target, gui, run] {
        player.play(text, speech, key, [target, gui, run](int, QString) {
            QMetaObject::invokeMethod(
                gui,
                [target, run] {
                    // Gone, or a stopped run ending after the button started another one.
                    if (!target || target->property(runProperty).toInt() != run)
                        return;
                    setPlaying(target, false);
                    QLOG_DEBUG() << "set voice work : " << target->voiceWork();
                },
                Qt::QueuedConnection);
        });
    });
}
