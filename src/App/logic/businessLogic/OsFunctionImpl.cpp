/*
 * Turns device-key actions into desktop effects through two layers: key strokes go as lists of
 * down and up events to a KeyInjector, and programs, URLs, folders, the desktop and the screen
 * lock go to a DesktopLauncher. The constructor takes the injector it is given, else the device
 * services' one, else the system's; it takes the launcher it is given, else the shared one. Every
 * stroke passes through send, which releases any keys that a partial send left held.
 */
#include "logic/businessLogic/OsFunctionImpl.h"

#include "QsLog.h"
#include "device/DeviceServices.h"
#include "systems/DesktopLauncher.h"
#include "systems/KeyCodeTables.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace {
constexpr int kBack = 0x08;
constexpr int kTab = 0x09;
constexpr int kReturn = 0x0D;
constexpr int kMenu = 0x12;
constexpr int kF4 = 0x73;

} // namespace

OsFunctionImpl::OsFunctionImpl() : OsFunctionImpl(nullptr, nullptr) {}

OsFunctionImpl::OsFunctionImpl(KeyInjector* injector, DesktopLauncher* launcher)
    : m_injector(injector), m_launcher(launcher) {
    if (!m_injector)
        m_injector = DeviceServices::instance().keyInjector;
    if (!m_injector)
        m_injector = &KeyInjector::system();
    if (!m_launcher)
        m_launcher = &DesktopLauncher::instance();
}

int OsFunctionImpl::qtKeyToVk(int qtKey) {
    // A key that is not in the table gives 0, and callers treat 0 as not found.
    return qtKeyToVirtualKey.value(qtKey, 0);
}

bool OsFunctionImpl::isProgramPath(const QString& path) {
    const QFileInfo info(path);
    // A directory or a plain document gives false, so openPath opens it instead of starting it.
    return info.isFile() && info.isExecutable();
}

QString OsFunctionImpl::withScheme(const QString& address) {
    if (address.startsWith(QLatin1String("http://")) ||
        address.startsWith(QLatin1String("https://")))
        return address;
    return QStringLiteral("http://") + address;
}

int OsFunctionImpl::send(const QVector<KeyInjector::KeyEvent>& events) {
    const int sent = m_injector->send(events);
    // A full send returns at once; otherwise sent is taken as the number of leading events that
    // went out.
    if (sent >= events.size())
        return sent;
    // A stroke cut short would leave its modifiers held for every key the user types next.
    QVector<KeyInjector::KeyEvent> release;
    // Walks the sent prefix backwards and releases every key that went down in it with no later up
    // in it. For Alt down, Tab down, Alt up, Tab up: with sent = 2, Tab and then Alt are released;
    // with sent = 3, only Tab is.
    for (int i = sent - 1; i >= 0; --i) {
        const KeyInjector::KeyEvent& event = events.at(i);
        if (!event.down)
            continue;
        bool releasedLater = false;
        for (int j = i + 1; j < sent; ++j)
            releasedLater |= !events.at(j).down && events.at(j).virtualKey == event.virtualKey;
        if (!releasedLater)
            release.append({event.virtualKey, false});
    }
    if (!release.isEmpty())
        m_injector->send(release);
    return sent;
}

bool OsFunctionImpl::start(const QString& program, const QStringList& arguments) {
    return m_launcher->startDetached(program, arguments);
}

void OsFunctionImpl::pressEnter() {
    send({{kReturn, true}, {kReturn, false}});
}

void OsFunctionImpl::pressBackspace() {
    send({{kBack, true}, {kBack, false}});
}

void OsFunctionImpl::showDesktop() {
    QString error;
    if (!m_launcher->showDesktop(&error))
        QLOG_DEBUG() << "SendInput failed: 0x" + error;
}

void OsFunctionImpl::sendKeyCombination(int modifiers, int key) {
    QVector<int> keys;
    if (modifiers & Qt::ControlModifier)
        keys << qtKeyToVk(int(Qt::ControlModifier));
    if (modifiers & Qt::AltModifier)
        keys << qtKeyToVk(int(Qt::AltModifier));
    if (modifiers & Qt::ShiftModifier)
        keys << qtKeyToVk(int(Qt::ShiftModifier));
    // Keys outside the table (space, punctuation) share their code with the virtual key.
    const int mainKey = qtKeyToVk(key);
    keys << (mainKey ? mainKey : key);
    // For Ctrl+C this gives Ctrl down, C down, Ctrl up, C up.
    QVector<KeyInjector::KeyEvent> events;
    for (int vk : keys)
        events.append({vk, true});
    for (int vk : keys)
        events.append({vk, false});
    send(events);
}

void OsFunctionImpl::openUrl(const QString& address) {
    // The scheme is added before parsing, so a bare host name becomes an http address; tolerant
    // mode accepts stray characters.
    m_launcher->openUrl(QUrl(withScheme(address), QUrl::TolerantMode));
}

void OsFunctionImpl::switchWindow() {
    send({{kMenu, true}, {kTab, true}, {kMenu, false}, {kTab, false}});
}

void OsFunctionImpl::lockScreen() {
    QString error;
    if (!m_launcher->lockScreen(&error))
        QLOG_DEBUG() << "LockWorkStation failed: 0x" + error;
}

void OsFunctionImpl::closeWindow() {
    const QVector<KeyInjector::KeyEvent> events = {
        {kMenu, true}, {kF4, true}, {kMenu, false}, {kF4, false}};
    const int sent = send(events);
    // The injector's error code is logged only after a short send; the count is logged either way.
    if (sent < events.size())
        QLOG_DEBUG() << "SendInput failed: 0x" + QString::number(m_injector->lastError());
    QLOG_DEBUG() << "SendInput send: " + QString::number(sent);
}

void OsFunctionImpl::openMyComputer() {
    // Opens the user's home folder with the desktop's file handler.
    m_launcher->openUrl(QUrl::fromLocalFile(QDir::homePath()));
}

void OsFunctionImpl::calc() {
    start(QStringLiteral("gnome-calculator"));
}

void OsFunctionImpl::taskmgr() {
    start(QStringLiteral("gnome-system-monitor"));
}

void OsFunctionImpl::control() {
    start(QStringLiteral("gnome-control-center"));
}

void OsFunctionImpl::appwiz() {
    start(QStringLiteral("gnome-control-center"), {QStringLiteral("applications")});
}

void OsFunctionImpl::cmd() {
    start(QStringLiteral("x-terminal-emulator"));
}

bool OsFunctionImpl::runProgram(const QString& path) {
    const bool started = start(path);
    if (!started)
        QLOG_ERROR() << "程序启动失败 " + path;
    return started;
}

bool OsFunctionImpl::openPath(const QString& path) {
    // A program path is started directly; if that fails it logs and returns false, with no
    // fallback to opening it.
    if (isProgramPath(path))
        return runProgram(path);
    return m_launcher->openUrl(QUrl::fromLocalFile(path));
}

void OsFunctionImpl::openMouseSettings() {
    QLOG_DEBUG() << "openMouseSettings";
    start(QStringLiteral("gnome-control-center"), {QStringLiteral("mouse")});
}
