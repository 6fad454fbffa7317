/*
 * Builds a fixed-geometry dialog whose two buttons reach their slots through their object names,
 * one reporting a test error through the statistics log macro and one crashing the process after a
 * Yes confirmation. The crash step runs a process-wide action kept in a function-local static, or
 * raises SIGSEGV when that action is empty, so every dialog shares whatever setCrashAction last
 * stored.
 */
#include "form/dialog/TesterSentryDialog.h"

#include "QsLog.h"
#include "qui/QUIHelper.h"
#include "util/LogStat.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include <csignal>
#include <exception>

namespace {

// A function-local static exists from its first use, whatever the static initialisation order;
// every dialog reads and writes this one instance.
std::function<void()>& crashSlot() {
    static std::function<void()> action;
    return action;
}

} // namespace

TesterSentryDialog::TesterSentryDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TesterSentryDialog"));
    resize(400, 300);
    setWindowTitle(tr("Dialog"));
    auto* event = new QPushButton(tr("测试Event上报"), this);
    event->setObjectName(QStringLiteral("pushButton"));
    event->setGeometry(50, 70, 141, 23);
    auto* crash = new QPushButton(tr("测试 Crash"), this);
    crash->setObjectName(QStringLiteral("pushButton_2"));
    crash->setGeometry(50, 120, 141, 23);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(30, 240, 341, 32);
    buttons->setOrientation(Qt::Horizontal);
    buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Binds on_pushButton_clicked and on_pushButton_2_clicked by the object names set above, so
    // renaming a button silently unhooks its slot.
    QMetaObject::connectSlotsByName(this);
}

TesterSentryDialog::~TesterSentryDialog() = default;

void TesterSentryDialog::setCrashAction(std::function<void()> action) {
    // Stored for all later crash tests in any dialog, until replaced again.
    crashSlot() = std::move(action);
}

void TesterSentryDialog::on_pushButton_clicked() {
    QLOG_ERROR_STAT("TesterSentryDialog: test error event");
}

void TesterSentryDialog::on_pushButton_2_clicked() {
    // Anything the installed action throws ends here and is only logged fatally, so the dialog
    // stays open.
    try {
        if (QUIHelper::showMessageBoxQuestion(tr("确定要让程序崩溃吗?")) != QMessageBox::Yes)
            return;
        QLOG_WARN() << "TesterSentryDialog: crashing on purpose";
        // A non-empty action replaces the signal entirely; SIGSEGV is raised only when none is
        // set.
        if (crashSlot())
            crashSlot()();
        else
            std::raise(SIGSEGV);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}
