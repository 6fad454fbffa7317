#pragma once

#include "RestfulResult.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class ContextPin;
class DeviceContext;
class GameDevListener;
struct GameMouseSettings;

/// The gaming mouse's queries ("device/rptRateIx" … "device/battery"): performance, lighting
/// and key mapping, answered from and written through the device's `GameDevListener`. The
/// lighting queries live apart (Handle_GameLighting).
class Handle_Game : public QObject {
    Q_OBJECT
public:
    using Params = QMap<QString, QVariant>;

    /// Registers the 25 queries in order, all on worker threads.
    Handle_Game();

    /// The listener of the pinned device, or null with the family's error in the result. With
    /// `copy` the decoded settings are copied once; before the first settings report the
    /// request is refused, since there is nothing true to show or edit yet.
    static GameDevListener* reachMouse(const ContextPin& pin, RestfulResult& result,
                                       GameMouseSettings* copy);
    /// Seam: called on the request's thread between a key assignment's device command and
    /// the store of its record (tests hold a request there); empty by default.
    static void setAfterKeyCommand(std::function<void()> hook);

    // --- performance (Handle_Game.cpp) ---
    static RestfulResult rptRateIx(const Params* params);
    static RestfulResult setRptRateIx(const Params* params);
    static RestfulResult idleTime(const Params* params);
    static RestfulResult setIdleTime(const Params* params);
    static RestfulResult sleepTmr(const Params* params);
    static RestfulResult selSleepTmr(const Params* params);
    static RestfulResult sleepEn(const Params* params);
    static RestfulResult setSleepEn(const Params* params);
    static RestfulResult gameModeEn(const Params* params);
    static RestfulResult setGameModeEn(const Params* params);
    static RestfulResult dpiList(const Params* params);
    static RestfulResult setDpList(const Params* params);
    static RestfulResult setCurrentDpi(const Params* params);
    static RestfulResult reset(const Params* params);
    static RestfulResult battery(const Params* params);

    // --- key mapping (Handle_GameKeys.cpp) ---
    static QStringList keyList();
    static RestfulResult keyBoard(const Params* params);
    static RestfulResult setKeyBoard(const Params* params);
    /// The button bit of "key1"…"key6" or of a mouse-button function text; 0 for others.
    static int keyAdapt(const QString& text);
    /// The builders write one command for the button through the listener the request reached.
    static void cancelCustomKey(GameDevListener* listener, int button);
    static void mouseCommand(GameDevListener* listener, int button, int target);
    static void dpiCommand(GameDevListener* listener, int button);
    static void lightCommand(GameDevListener* listener, int button);
    static void mediaCommand(GameDevListener* listener, int button, int usage);
    static void standardCommand(GameDevListener* listener, int button, int modifiers, int usage);
    /// Stores the function index at the button's "custom_key" position; call on the GUI thread.
    static void saveKeyArr(DeviceContext* context, int button, int index);
};
