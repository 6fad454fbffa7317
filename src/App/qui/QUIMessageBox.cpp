/*
 * Builds a frameless message dialog in code: a title bar holding an icon, a title, a countdown
 * label and a close button, over a framed body holding the message and OK/Cancel buttons.
 * instance() lazily creates one shared box parented to the main window, and setMessage sets its
 * text, type and auto-close seconds. A timer started at construction calls checkSec every second
 * to count down and close the box. OK ends the dialog with Confirmed, while Cancel and the close
 * button end it with Refused. The box filters its own mouse events so it can be dragged by any
 * part not handled by a child.
 */
#include "qui/QUIMessageBox.h"

#include "LangHelper.h"
#include "util/AppHelper.h"
#include "util/iconhelper.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One drag at a time: the state is shared by every box.
struct DragState {
    // Set by a left-button press and cleared by any release. Only while it is set do mouse moves
    // drag the box.
    bool pressed = false;
    // The cursor's global position minus the window position at press time, so the window keeps
    // the same point under the cursor while dragging.
    QPoint offset;
};

// A function-local static that is created on first use and shared by every box.
DragState& dragState() {
    static DragState state;
    return state;
}

} // namespace

// initControl must run first, because initForm reads labTitle, frame and the buttons that it
// creates.
QUIMessageBox::QUIMessageBox(QWidget* parent) : QDialog(parent) {
    initControl();
    initForm();
}

QUIMessageBox::~QUIMessageBox() {
    // A child, deleted ahead of the others: the dialog's own teardown then finds it gone
    // from its children.
    delete widgetMain;
}

QUIMessageBox* QUIMessageBox::instance() {
    static QMutex mutex;
    static QUIMessageBox* box = nullptr;
    // The box is checked again under the mutex, so concurrent first calls create only one box.
    if (!box) {
        QMutexLocker lock(&mutex);
        if (!box) {
            box = new QUIMessageBox(qobject_cast<QWidget*>(AppHelper::instance()->mainWindow()));
            // These flags replace the ones set in initForm, leaving only a frameless top-level
            // window.
            box->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        }
    }
    return box;
}

// Creates the widget tree with explicit parents, so Qt ownership deletes it with the dialog.
// labIcoMain has no parent and is owned by its unique_ptr.
void QUIMessageBox::initControl() {
    setObjectName(QStringLiteral("QUIMessageBox"));
    resize(350, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setProperty("form", true);

    verticalLayout1 = new QVBoxLayout(this);
    verticalLayout1->setObjectName(QStringLiteral("verticalLayout1"));
    verticalLayout1->setSpacing(0);
    verticalLayout1->setContentsMargins(1, 1, 1, 1);

    widgetTitle = new QWidget(this);
    widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    widgetTitle->setMinimumHeight(30);
    widgetTitle->setProperty("form", QStringLiteral("title"));
    horizontalLayout3 = new QHBoxLayout(widgetTitle);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout3"));
    horizontalLayout3->setSpacing(0);
    horizontalLayout3->setContentsMargins(0, 0, 0, 0);

    labIco = new QLabel(widgetTitle);
    labIco->setObjectName(QStringLiteral("labIco"));
    labIco->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    labIco->setMinimumWidth(30);
    labIco->setAlignment(Qt::AlignCenter);
    horizontalLayout3->addWidget(labIco);

    labTitle = new QLabel(widgetTitle);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setStyleSheet(QString());
    labTitle->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout3->addWidget(labTitle);

    labTime = new QLabel(widgetTitle);
    labTime->setObjectName(QStringLiteral("labTime"));
    labTime->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labTime->setAlignment(Qt::AlignCenter);
    horizontalLayout3->addWidget(labTime);

    widgetMenu = new QWidget(widgetTitle);
    widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
    widgetMenu->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    horizontalLayout4 = new QHBoxLayout(widgetMenu);
    horizontalLayout4->setObjectName(QStringLiteral("horizontalLayout4"));
    horizontalLayout4->setSpacing(0);
    horizontalLayout4->setContentsMargins(0, 0, 0, 0);
    btnMenu_Close = new QPushButton(widgetMenu);
    btnMenu_Close->setObjectName(QStringLiteral("btnMenu_Close"));
    btnMenu_Close->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    btnMenu_Close->setMinimumSize(30, 0);
    btnMenu_Close->setMaximumSize(30, QWIDGETSIZE_MAX);
    btnMenu_Close->setCursor(QCursor(Qt::ArrowCursor));
    btnMenu_Close->setFocusPolicy(Qt::NoFocus);
    btnMenu_Close->setFlat(true);
    horizontalLayout4->addWidget(btnMenu_Close);
    horizontalLayout3->addWidget(widgetMenu);
    verticalLayout1->addWidget(widgetTitle);

    widgetMain = new QWidget(this);
    widgetMain->setObjectName(QStringLiteral("widgetMain"));
    widgetMain->setStyleSheet(QString());
    verticalLayout2 = new QVBoxLayout(widgetMain);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout2"));
    verticalLayout2->setSpacing(5);
    verticalLayout2->setContentsMargins(5, 5, 5, 5);
    frame = new QFrame(widgetMain);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    verticalLayout4 = new QVBoxLayout(frame);
    verticalLayout4->setObjectName(QStringLiteral("verticalLayout4"));
    // Only the top margin is changed; the other sides keep the layout's default margins.
    QMargins margins = verticalLayout4->contentsMargins();
    margins.setTop(9);
    verticalLayout4->setContentsMargins(margins);

    horizontalLayout1 = new QHBoxLayout();
    horizontalLayout1->setObjectName(QStringLiteral("horizontalLayout1"));
    horizontalLayout1->addItem(new QSpacerItem(5, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    labInfo = new QLabel(frame);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    labInfo->setMinimumHeight(33);
    labInfo->setScaledContents(false);
    labInfo->setWordWrap(true);
    horizontalLayout1->addWidget(labInfo);
    verticalLayout4->addLayout(horizontalLayout1);

    horizontalLayout2 = new QHBoxLayout();
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout2"));
    horizontalLayout2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOk = new QPushButton(frame);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumWidth(80);
    btnOk->setFocusPolicy(Qt::StrongFocus);
    btnOk->setStyleSheet(QString());
    horizontalLayout2->addWidget(btnOk);
    btnCancel = new QPushButton(frame);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumWidth(80);
    btnCancel->setFocusPolicy(Qt::StrongFocus);
    btnCancel->setStyleSheet(QString());
    horizontalLayout2->addWidget(btnCancel);
    verticalLayout4->addLayout(horizontalLayout2);
    verticalLayout2->addWidget(frame);
    verticalLayout1->addWidget(widgetMain);

    btnOk->setText(LangHelper::getUIString(QStringLiteral("confirm"), QStringLiteral("确认")));
    btnCancel->setText(LangHelper::getUIString(QStringLiteral("cancel"), QStringLiteral("取消")));

    labIcoMain = std::make_unique<QLabel>();
    labIcoMain->setFixedSize(30, 30);
}

void QUIMessageBox::initForm() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(labTitle->text());

    IconHelper::setIcon(btnMenu_Close, QChar(0xEB83), 18);

    // findChildren is recursive, so this reaches btnOk and btnCancel inside the frame's layouts.
    for (QPushButton* button : frame->findChildren<QPushButton*>()) {
        button->setMinimumWidth(80);
        button->setIconSize(QSize(18, 18));
    }

    // The timer runs for the box's whole life. checkSec does nothing while m_closeSec is 0.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QUIMessageBox::checkSec);
    m_timer->start();

    // The box filters its own events so that eventFilter can implement dragging.
    installEventFilter(this);

    connect(btnOk, &QPushButton::clicked, this, &QUIMessageBox::on_btnOk_clicked);
    connect(btnMenu_Close, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
    // Cancel shares the close button's handler, so both produce Refused.
    connect(btnCancel, &QPushButton::clicked, this, &QUIMessageBox::on_btnMenu_Close_clicked);
}

// For example, with m_closeSec 3, setMessage's call shows 3 and the next ticks show 2 and 1. The
// following tick finds m_ticks equal to 3 and closes the box, and closeEvent zeroes both counters.
void QUIMessageBox::checkSec() {
    if (m_closeSec == 0)
        return;
    if (m_ticks < m_closeSec)
        ++m_ticks;
    else
        close();
    labTime->setText(QCoreApplication::translate("TNotify", "   对话框%1秒内会关闭")
                         .arg(m_closeSec - m_ticks + 1));
}

// done() records the result that exec returns and hides the box. close() afterwards runs
// closeEvent, which stops the countdown.
void QUIMessageBox::on_btnOk_clicked() {
    done(Confirmed);
    close();
}

void QUIMessageBox::on_btnMenu_Close_clicked() {
    done(Refused);
    close();
}

// The counters are reset and checkSec is called at once, so the label shows the full count
// immediately. With closeSec 0 the label just stays cleared.
void QUIMessageBox::setMessage(const QString& msg, int type, int closeSec) {
    m_closeSec = closeSec;
    m_ticks = 0;
    labTime->clear();
    checkSec();

    struct TypeRow {
        const char* key;
        const char* title;
        bool hideCancel;
        const char* icon;
    };
    static const TypeRow rows[] = {
        {"message", "消息", true, "border-image: url(:/pelorin/ui/resource/icon2.png);"},
        {"confirm", "确认", false,
         "border-image:url(:/resource/image/messageBox/msg_question.png);"},
        {"error", "错误", true, "border-image: url( :/resource/image/messageBox/msg_error.png);"},
    };
    // Types 0 to 2 select message, confirm or error. Any other type leaves the icon and title from
    // the previous call.
    if (type >= 0 && type <= 2) {
        const TypeRow& row = rows[type];
        labIcoMain->setStyleSheet(QLatin1String(row.icon));
        labTitle->setText(QStringLiteral("%1: ").arg(
            LangHelper::getUIString(QLatin1String(row.key), QString::fromUtf8(row.title))));
        if (row.hideCancel)
            btnCancel->setVisible(false);
    }
    labInfo->setText(msg);
    setWindowTitle(labTitle->text());
}

// A left press and any release are consumed here. A drag move returns false, so the move is still
// delivered to the dialog. For example, pressing at (500,300) with the box at (400,250) stores the
// offset (100,50), and moving to (600,320) places the box at (500,270).
bool QUIMessageBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        DragState& drag = dragState();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                drag.pressed = true;
                drag.offset = mouse->globalPos() - pos();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            drag.pressed = false;
            return true;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (drag.pressed && mouse->buttons() != Qt::NoButton) {
                move(mouse->globalPos() - drag.offset);
                return false;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void QUIMessageBox::closeEvent(QCloseEvent*) {
    // No base call: the result set by done() stays.
    m_closeSec = 0;
    m_ticks = 0;
}
