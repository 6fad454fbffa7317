// The gaming mouse's key mapping: which function each of its six buttons has, and assigning
// one, with the choice kept in the device's "custom_key" record.
#include "Handle_Game.h"

#include "GuiThread.h"
#include "LangHelper.h"
#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/mouse/common/MouseSetting.h"
#include "logic/businessLogic/monitor/GameDevListener.h"

#include "QsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <map>
#include <memory>

namespace {
const QString kDone = QStringLiteral("操作成功");
constexpr int kButtons = 6;
// By "custom_key" position (key1 … key6): the button's bit. Its own function index is its
// position.
constexpr int kButtonBits[kButtons] = {0x01, 0x02, 0x04, 0x10, 0x08, 0x20};
const QString kCustomKey = QStringLiteral("custom_key");

QString hexByte(int value) {
    return QStringLiteral("0x%1").arg(value & 0xFF, 2, 16, QLatin1Char('0'));
}

void noValue(RestfulResult& result) {
    result.error(1, QStringLiteral("请求中没有带有效参数"));
}

int positionOf(int button) {
    for (int p = 0; p < kButtons; ++p) {
        if (kButtonBits[p] == button)
            return p;
    }
    return -1;
}

// Six integers, or null when the text is no six-entry array (or fewer for the store).
QJsonArray parsedKeys(const QString& text, bool atLeast) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return QJsonArray();
    const QJsonArray array = document.array();
    if (atLeast ? array.size() < kButtons : array.size() != kButtons)
        return QJsonArray();
    return array;
}

QJsonArray sixZeros() {
    return QJsonArray{0, 0, 0, 0, 0, 0};
}

void send(GameDevListener* listener, const char* name, const char* label, int button, int low,
          int high) {
    QLOG_DEBUG() << name << label << button;
    QLOG_DEBUG() << name << " low " << hexByte(low);
    QLOG_DEBUG() << name << " high " << hexByte(high);
    listener->setPendingSetting(button, low, high);
}
/// One lock per device for the key assignment: its command and its stored record change in
/// one step, so of two requests for one button the later one wins on the device and in the
/// record alike. Keyed by the device key, so a context that goes leaves nothing to dangle.
QMutex& keyBoardLock(const DeviceContext* context) {
    static QMutex mapLock;
    static std::map<QString, std::unique_ptr<QMutex>> locks;
    const QString key = context && context->device ? context->device->key : QString();
    QMutexLocker lock(&mapLock);
    std::unique_ptr<QMutex>& entry = locks[key];
    if (!entry)
        entry = std::make_unique<QMutex>();
    return *entry;
}

std::function<void()>& afterKeyCommand() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void Handle_Game::setAfterKeyCommand(std::function<void()> hook) {
    afterKeyCommand() = std::move(hook);
}

QStringList Handle_Game::keyList() {
    return {
        LangHelper::getUIString(QStringLiteral("i18n_leftButton"), QStringLiteral("左键")),
        LangHelper::getUIString(QStringLiteral("i18n_rightButton"), QStringLiteral("右键")),
        LangHelper::getUIString(QStringLiteral("i18n_middButton"), QStringLiteral("中键")),
        LangHelper::getUIString(QStringLiteral("i18n_forward"), QStringLiteral("前进")),
        LangHelper::getUIString(QStringLiteral("i18n_backward"), QStringLiteral("后退")),
        LangHelper::getUIString(QStringLiteral("i18n_dpiClick"), QStringLiteral("DPI切换")),
        LangHelper::getUIString(QStringLiteral("i18n_toDesk"), QStringLiteral("显示/恢复桌面")),
        LangHelper::getUIString(QStringLiteral("i18n_copy"), QStringLiteral("复制")),
        LangHelper::getUIString(QStringLiteral("i18n_paste"), QStringLiteral("粘贴")),
        LangHelper::getUIString(QStringLiteral("i18n_play_or_pause"), QStringLiteral("播放/暂停")),
        LangHelper::getUIString(QStringLiteral("i18n_lighting_switch"), QStringLiteral("灯光切换")),
    };
}

int Handle_Game::keyAdapt(const QString& text) {
    QLOG_DEBUG() << "keyAdapt: " << text;
    const QStringList functions = keyList().mid(0, kButtons);
    int bit = 0;
    for (int p = 0; p < kButtons; ++p) {
        const QString name = QStringLiteral("key%1").arg(p + 1);
        if (text.compare(name, Qt::CaseInsensitive) == 0 ||
            text.compare(functions.at(p), Qt::CaseInsensitive) == 0)
            bit = kButtonBits[p];
    }
    return bit;
}

void Handle_Game::cancelCustomKey(GameDevListener* listener, int button) {
    QLOG_DEBUG() << "Handle_Game::cancelCustomKey"
                 << "cancel BtnIx " << button;
    listener->clearPendingSetting(button);
}

void Handle_Game::mouseCommand(GameDevListener* listener, int button, int target) {
    send(listener, "Handle_Game::mouseCommand", "mouse BtnIx ", button, 0x10, target);
}

void Handle_Game::dpiCommand(GameDevListener* listener, int button) {
    send(listener, "Handle_Game::dpiCommand", "mouse BtnIx ", button, 0xD0, 0x00);
}

void Handle_Game::lightCommand(GameDevListener* listener, int button) {
    send(listener, "Handle_Game::lightCommand", "mouse BtnIx ", button, 0xD0, 0x03);
}

void Handle_Game::mediaCommand(GameDevListener* listener, int button, int usage) {
    send(listener, "Handle_Game::mediaCommand", "media BtnIx ", button, 0x90 + usage / 256,
         usage % 256);
}

void Handle_Game::standardCommand(GameDevListener* listener, int button, int modifiers, int usage) {
    send(listener, "Handle_Game::standardCommand", "standard BtnIx ", button, 0x50 + modifiers,
         usage);
}

void Handle_Game::saveKeyArr(DeviceContext* context, int button, int index) {
    auto* setting = context ? dynamic_cast<MouseSetting*>(context->setting) : nullptr;
    if (!setting)
        return;
    QJsonArray keys = parsedKeys(setting->custom_key, true);
    if (keys.isEmpty())
        keys = sixZeros();
    const int position = positionOf(button);
    if (position >= 0)
        keys[position] = index;
    const QString text = QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact));
    QLOG_DEBUG() << "save keyArr" << text;
    // An unchanged text does not rewrite the settings file.
    setting->setValue(kCustomKey, QVariant(text));
}

RestfulResult Handle_Game::keyBoard(const Params*) {
    RestfulResult result(QStringLiteral("device/keyBoard"));
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    if (!reachMouse(pinned, result, &copy))
        return result;
    const QStringList functions = keyList();
    const int mask = copy.keyMask;
    DeviceContext* context = pinned.get();
    QString stored;
    // The record changes on the GUI thread; it is read there too.
    runOnGuiThread([context, &stored] {
        if (auto* setting = dynamic_cast<MouseSetting*>(context->setting))
            stored = setting->custom_key;
    });
    QJsonArray keys = parsedKeys(stored, false);
    if (keys.isEmpty())
        keys = sixZeros();
    QLOG_DEBUG() << "Key butoon: "
                 << QString::number(mask & 0xFF, 2).rightJustified(8, QLatin1Char('0'));
    QJsonObject object{{QStringLiteral("keyList"), QJsonArray::fromStringList(functions)}};
    for (int p = 0; p < kButtons; ++p) {
        const int index = (mask & kButtonBits[p]) ? keys.at(p).toInt() : p;
        if (index >= 0 && index < functions.size())
            object.insert(QStringLiteral("key%1").arg(p + 1), functions.at(index));
    }
    result.success(kDone, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    return result;
}

RestfulResult Handle_Game::setKeyBoard(const Params* params) {
    RestfulResult result(QStringLiteral("device/setKeyBoard"));
    if (!params || params->isEmpty()) {
        result.error(1, LangHelper::getUIString(QStringLiteral("i18n_request_no_param"),
                                                QStringLiteral("请求没有参数")));
        return result;
    }
    // The first parameter named like a button; others (a cache-buster, say) would otherwise
    // program slot 0 without a mask bit.
    static const QRegularExpression buttonName(QStringLiteral("^key[1-6]$"));
    QString button;
    QString value;
    for (auto it = params->cbegin(); it != params->cend(); ++it) {
        if (buttonName.match(it.key()).hasMatch()) {
            button = it.key();
            value = it.value().toString();
            break;
        }
    }
    const QStringList functions = keyList();
    int function = -1;
    // An empty value would match every text and make the button a left click.
    for (int i = 0; !value.isEmpty() && i < functions.size(); ++i) {
        if (functions.at(i).contains(value, Qt::CaseInsensitive)) {
            function = i;
            break;
        }
    }
    if (button.isEmpty() || function < 0) {
        noValue(result);
        return result;
    }
    const ContextPin pinned = RunEnv::pinCurrentDevice();
    GameMouseSettings copy;
    GameDevListener* listener = reachMouse(pinned, result, &copy);
    if (!listener)
        return result;
    const int bit = keyAdapt(button);
    const int number = button.right(1).toInt();
    DeviceContext* context = pinned.get();
    // Queries run on worker threads; the store below waits for the GUI thread, which never
    // takes this lock.
    QMutexLocker assignment(&keyBoardLock(context));
    int stored = function;
    if (function == number - 1) {
        cancelCustomKey(listener, bit);
        stored = 0;
    } else if (function <= 4) {
        mouseCommand(listener, bit, keyAdapt(functions.at(function)));
    } else if (function == 5) {
        dpiCommand(listener, bit);
    } else if (function == 6) {
        standardCommand(listener, bit, 8, 0x07);
    } else if (function == 7) {
        standardCommand(listener, bit, 1, 0x06);
    } else if (function == 8) {
        standardCommand(listener, bit, 1, 0x19);
    } else if (function == 9) {
        mediaCommand(listener, bit, 0xCD);
    } else {
        lightCommand(listener, bit);
    }
    if (afterKeyCommand())
        afterKeyCommand()();
    // Read, change and store in one step on the GUI thread, so parallel assignments of other
    // buttons never undo one another.
    if (!runOnGuiThread([context, bit, stored] { saveKeyArr(context, bit, stored); }))
        QLOG_WARN() << "device/setKeyBoard: the key record was not saved, the program is quitting";
    result.success(kDone);
    return result;
}
