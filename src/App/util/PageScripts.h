#pragma once

#include <QString>

/// The scripts the program runs in its pages, one pure function per page function; a text
/// placed between single quotes is escaped, a text inserted unquoted must be a JSON object.
namespace PageScripts {

/// The text made safe inside a single-quoted script string: backslash, single quote, CR and LF
/// get a backslash escape, so the page receives the text unchanged.
QString escape(const QString& text);
/// Whether the text parses as one JSON object; only such a text is inserted without quotes.
bool isJsonObject(const QString& text);

QString setLang(const QString& language);
QString setBattery(int battery);
QString setCurrentDpi(int dpiIndex);
QString setRptRate(int rptRateIndex);
QString setLightingEffect(int status, int effectIndex);
QString updateBattery(int battery);
QString showFirmwareUpgrade(int show);
QString updateCursor(int value);
QString updateSoundRecording();
QString setSerialNum(const QString& serial);
/// Always the same two menu names.
QString hiddenMenu();
QString onDeviceEvent(const QString& eventJson);
/// Empty when the message is not a JSON object text.
QString onVoiceCallback(const QString& messageJson);
QString handleLoadError(int errorCode, const QString& errorMessage);
QString updateAsrLang();
/// Empty when the event is not a JSON object text.
QString sendStatEvent(const QString& eventName, const QString& eventJson);
QString aiConfigure(int type, const QString& a, const QString& b, const QString& c);
QString sendDeviceInfo(const QString& a, const QString& b);
QString externalFunc(const QString& text);
/// The page views' form, ending with a semicolon.
QString localStorageSetItem(const QString& key, const QString& value);
/// The web window's form, without the semicolon.
QString webWindowSetItem(const QString& key, const QString& value);
QString sebrSetMessage(const QString& message);

/// Fills the AI input box (id "aiInput", else the first element named "aiInput", else the first
/// textarea) and empties its placeholder.
QString setInputText(const QString& text);
/// Focuses the AI input box.
QString focusInput();
/// Clicks the element with id "aiPostButton", else the first one named so.
QString clickPostButton();

/// What a log line may say of a script: the name it calls and its length. Scripts carry tokens
/// and typed text, which stay out of the log.
QString forLog(const QString& script);

} // namespace PageScripts
