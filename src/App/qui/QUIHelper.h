#pragma once

#include <QColor>
#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QFileDialog;
class QTextEdit;
class QTranslator;
class QWidget;
class LanguageWorker;

/// Static user-interface chores of the windows, dialogs and start-up: text codec, completer,
/// stylesheet, translator, message boxes, and the UI and web-page language lists and packs.
/// Never instantiated; GUI thread only.
class QUIHelper {
public:
    QUIHelper() = delete;

    // --- Chores the program calls ---------------------------------------------------------

    /// With true, local 8-bit texts and text streams become UTF-8.
    static void setCode(bool enable);
    /// Makes the box editable with a contains-completer over the items.
    static void setCompleter(QComboBox* box, const QStringList& items);
    /// Applies a stylesheet file (bytes up to the first NUL) and the palette colour found
    /// 20 characters behind its first "QPalette".
    static void setStyle(const QString& file);
    /// Installs ":/resource/translations/<code>.qm" when it exists, and with it Qt's own
    /// translation for the language (its dialogs' texts), or none when Qt has no file for it.
    static void setTranslator(const QString& code);
    /// A modal message box of the given type (0 information, 1 question, 2 error); returns its
    /// result. Off the GUI thread the box is shown there later and the caller gets 0.
    static int showMessageBox(const QString& text, int type = 0);
    /// A modal question; 16384 (QMessageBox::Yes) when the user confirmed.
    static int showMessageBoxQuestion(const QString& text);
    /// Who answers showMessageBoxQuestion in place of the box; empty restores the box.
    static void setQuestionAnswerer(std::function<int(const QString&)> answerer);

    // --- Further operations, complete but unused by the program ---------------------------

    static int showMessage(const QString& text, int kind, int boxType);
    static bool askYesNo(const QString& text);
    static void offerToOpenFile(const QString& path, const QString& text);
    static void prepareFileDialog(QFileDialog& dialog, const QString& title,
                                  const QString& acceptText, const QString& folder, bool native,
                                  int width, int height);
    static QString runFileDialog(QFileDialog& dialog);
    static QString chooseDirectory(const QString& folder = QString(), bool native = false,
                                   int width = 900, int height = 600);
    static QString chooseOpenFile(const QString& filter, const QString& folder = QString(),
                                  const QString& fileName = QString(), bool native = false,
                                  int width = 900, int height = 600);
    static QString chooseSaveFile(const QString& filter, const QString& folder = QString(),
                                  const QString& fileName = QString(), bool native = false,
                                  int width = 900, int height = 600);
    static void readStyleColors(const QString& qss, QString& textColor, QString& panelColor,
                                QString& borderColor, QString& normalColorStart,
                                QString& normalColorEnd, QString& darkColorStart,
                                QString& darkColorEnd, QString& highColor);
    static void setStyle(const QString& file, QString& textColor, QString& panelColor,
                         QString& borderColor, QString& normalColorStart, QString& normalColorEnd,
                         QString& darkColorStart, QString& darkColorEnd, QString& highColor);
    static void setStyle(const QString& file, QString& paletteColor, QString& textColor);
    static void setAppFont(int pixelSize);
    static QFont loadFontFile(const QString& file, const QString& family);
    static void makeFrameless(QWidget* widget, bool tool = false, bool top = false,
                              bool menu = true);
    static int cursorScreenIndex();
    static QRect cursorScreenRect(bool available = true);
    static int screenWidth();
    static int screenHeight();
    static QSize screenSize();
    static void centerWidget(QWidget* widget);
    static void showCentered(QWidget* widget);
    static QList<QColor> presetColors();
    static QStringList presetColorNames();
    static QColor pickPresetColor();
    /// One coloured log line "时间[HH:mm:ss zzz] <kind>: <message>" appended to the edit.
    static QString appendLogLine(QTextEdit* edit, int type, const QString& message, int maxCount,
                                 int& count, bool clear = false, bool pause = false);
    static QString shortenName(const QString& text, int maxLength = 20, int leftCount = 10,
                               int rightCount = 5, const QString& middle = QStringLiteral("..."));
    static quint8 byteSum(const QByteArray& data);
    static quint8 byteXor(const QByteArray& data);
    static QString xorText(const QString& text, char key);
    static bool iniValuesComplete(const QString& file);
    static bool baseConfigComplete();
    static void resetBaseConfig();
    static void loadBaseConfig();
    static void saveBaseConfig();

    // --- UI language lists ----------------------------------------------------------------

    /// Asks the backend for the UI language list; its reply fetches every changed language.
    static void requestAppLanguages();
    static void onAppLanguagesReply(const QString& body);
    /// Asks for the texts of one UI language; the reply stores them and records the md5.
    static void requestAppLanguage(const QString& code, const QString& name, const QString& md5);
    static void onAppLanguageReply(const QString& body, const QString& code, const QString& md5,
                                   const QString& name);
    /// Writes the texts file; reloads the UI texts when the code is the current language.
    static bool saveLanguageTexts(const QString& code, const QJsonObject& texts,
                                  const QString& path);
    /// The file's JSON re-serialised indented; empty when missing, unreadable or not JSON.
    static QString readJsonText(const QString& path);
    /// The list file's text, or the built-in list when that is empty.
    static QString readAppLanguages();
    /// The server list of this run (compact), else the list file, else the built-in list.
    static QString appLanguagesJson();
    /// The "languageCode" values of the list file joined with ","; empty without a usable file.
    static QString appLanguageCodes();
    /// The list used while the list file is missing, empty or unreadable.
    static QString builtinAppLanguages();
    /// A "groups of texts" object flattened: groups in key order, later groups win.
    static QJsonObject flattenTexts(const QJsonObject& groups, const char* logPrefix = "key:");
    /// Records the md5 of a language in a list file (the app or the web-page list); false
    /// when the file could not be read or written (logged with the relative path).
    static bool recordLanguageMd5(const QString& dataRoot, const QString& relativePath,
                                  const QString& code, const QString& name, const QString& md5);
    /// True for a language code that can name a file: letters, digits, "_" and "-".
    static bool isSafeLanguageCode(const QString& code);

    // --- Web-page language packs ----------------------------------------------------------

    /// Asks for the web-page language list of a device (Bluetooth form when uuid is set).
    static void requestH5Languages(int vid, int pid, int model, const QString& uuid);
    static void onH5LanguagesReply(const QString& body, int vid, int pid, int model,
                                   const QString& uuid, const QStringList& targets);
    static void requestH5Language(int vid, int pid, int model, const QString& code,
                                  const QString& name, const QString& md5, const QString& uuid,
                                  const QStringList& targets = QStringList());
    static void onH5LanguageReply(const QString& body, const QString& code, const QString& name,
                                  const QString& md5, const QStringList& targets);
    /// The device file and the common file of the current device's pages; empty without a
    /// current device. GUI thread: it reads the device's product configuration.
    static QStringList currentLanguageTargets();
    /// The one merging worker, made on the first pack reply; null before.
    static LanguageWorker* languageWorker();

    // --- Static state ---------------------------------------------------------------------

    /// Kinds of appendLogLine lines, their names and text colours (same index).
    static const QList<int> messageTypes;
    static const QStringList messageTypeNames;
    static const QList<QColor> messageTypeColors;
    /// The file of the "BaseConfig" operations, relative to the working folder.
    static QString settingsFile;
    /// The colours of a colour-reading style until one is read; the same roles as the
    /// arguments of readStyleColors.
    static QString textColor;
    static QString panelColor;
    static QString borderColor;
    static QString normalColorStart;
    static QString normalColorEnd;
    static QString darkColorStart;
    static QString darkColorEnd;
    static QString highColor;
    /// The family of the application font.
    static QString fontName;
    /// The "datas" of this run's latest successful UI language list reply.
    static QJsonArray serverLanguages;

private:
    static QTranslator* s_translator;
    /// Qt's own translation beside s_translator; null when Qt has none for the language.
    static QTranslator* s_qtTranslator;
};
