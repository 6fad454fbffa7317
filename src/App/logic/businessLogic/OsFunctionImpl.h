#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "systems/KeyInjector.h"

class DesktopLauncher;

/// The device-key actions that act on the desktop itself: key strokes and chords, locking,
/// system programs, a configured program, a folder or a web address. Stateless: made on the
/// spot, one call, dropped.
class OsFunctionImpl {
public:
    /// Over the program's key injector and desktop launcher.
    OsFunctionImpl();
    /// Over the given layers (not owned); a null one stands for the program's.
    OsFunctionImpl(KeyInjector* injector, DesktopLauncher* launcher);

    /// The virtual-key code of a Qt key or modifier flag; 0 for one the table lacks.
    static int qtKeyToVk(int qtKey);
    /// Whether a path names a program to start rather than something to open: an existing
    /// regular file with the execute bit.
    static bool isProgramPath(const QString& path);
    /// The address with "http://" in front unless it starts with "http://" or "https://".
    static QString withScheme(const QString& address);

    void pressEnter();
    void pressBackspace();
    void showDesktop();
    /// Modifiers down (Ctrl, Alt, Shift), the key down, then all up in the same order.
    void sendKeyCombination(int modifiers, int key);
    void openUrl(const QString& address);
    void switchWindow();
    void lockScreen();
    void closeWindow();
    void openMyComputer();
    void calc();
    void taskmgr();
    void control();
    void appwiz();
    void cmd();
    bool runProgram(const QString& path);
    /// Starts a program path; opens anything else with the file handler.
    bool openPath(const QString& path);
    void openMouseSettings();

private:
    /// Sends the events; keys left down by a short send are released again.
    int send(const QVector<KeyInjector::KeyEvent>& events);
    bool start(const QString& program, const QStringList& arguments = {});

    KeyInjector* m_injector;
    DesktopLauncher* m_launcher;
};
