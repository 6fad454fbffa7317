/*
 * Provides shared doubles for the account dialog tests. FakeAccountLogic stands in for ILoginBL:
 * each call appends a `Call` record and keeps its callback, and the test answers later through
 * `answer`. An AccountDialogs object lives for one test. It clears the log and toast recorders and
 * installs the fake logic and a clock that reads its `now` field. On destruction it removes both
 * and deletes leftover LoginDialog and RegisterDialog top-level windows.
 */
#pragma once

#include "form/dialog/AccountDialogSupport.h"
#include "logic/businessLogic/login/ILoginBL.h"
#include "support/LogCapture.h"
#include "support/ToastRecorder.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

/// An account logic that records each call and keeps its callback for the test to answer.
class FakeAccountLogic : public ILoginBL {
public:
    // `what` is "code", "login", "register" or "reset". Fields a call does not use stay empty or
    // false.
    struct Call {
        QString what;
        bool newAccount = false;
        QString account, password, code;
    };

    // Accepts every request by returning true. Like the other calls, it replaces `last`, so only
    // the most recent callback can be answered.
    bool sendVerifyCode(bool newAccount, const QString& account,
                        const Callback& callback) override {
        calls.append({QStringLiteral("code"), newAccount, account, QString(), QString()});
        last = callback;
        return true;
    }
    void login(const QString& account, const QString& password, const QString& code,
               const Callback& callback) override {
        calls.append({QStringLiteral("login"), false, account, password, code});
        last = callback;
    }
    void registerUser(const QString& account, const QString& password, const QString& code,
                      const Callback& callback) override {
        calls.append({QStringLiteral("register"), false, account, password, code});
        last = callback;
    }
    void resetPassword(const QString& account, const QString& password, const QString& code,
                       const Callback& callback) override {
        calls.append({QStringLiteral("reset"), false, account, password, code});
        last = callback;
    }
    /// Answers the last call.
    void answer(const QString& message, int code) {
        // Copied first, so the callback stays alive even if it starts a new call that replaces
        // `last`. Before any call, `last` is empty and nothing happens.
        Callback callback = last;
        if (callback)
            callback(message, code);
    }

    QList<Call> calls;
    Callback last;
};

/// Installs the fake account logic and a settable clock for one test.
class AccountDialogs {
public:
    AccountDialogs() {
        testsupport::LogCapture::instance().clear();
        testsupport::ToastRecorder::instance().clear();
        AccountDialogSupport::setAccountLogic(&logic);
        // The lambda reads `now` at each call, so a test moves time by assigning the field.
        AccountDialogSupport::setClock([this] { return now; });
    }
    ~AccountDialogs() {
        AccountDialogSupport::setAccountLogic(nullptr);
        AccountDialogSupport::setClock({});
        // Dialogs the flows made without a parent.
        QList<QPointer<QWidget>> made;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("LoginDialog") || widget->inherits("RegisterDialog"))
                made << widget;
        }
        for (const QPointer<QWidget>& widget : made)
            delete widget.data();
    }
    // Counts recorded toasts that match the level, text and duration.
    static int toasts(int level, const QString& text, int msec) {
        return testsupport::ToastRecorder::instance().count(level, text, msec);
    }
    // Only visible top-level widgets that `qobject_cast` to T are returned.
    template <typename T> static QList<T*> shown() {
        QList<T*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible())
                found << dialog;
        }
        return found;
    }

    FakeAccountLogic logic;
    // A fixed start time, so clock-dependent dialog behaviour is the same on every run.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0));
};
