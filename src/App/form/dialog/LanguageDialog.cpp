/*
 * A frameless, always-on-top language picker with a title bar holding a close button, then a
 * keyword field. Each addSection call inserts a four-column SectionWidget just above the bottom
 * spacer. Every option carries its catalogue key as data, and typing a keyword filters every
 * section. Picking an option looks that key up in the RunEnv language catalogue, emits
 * lanuageSelected with the entry's code and entry, or the raw key and null, and closes the dialog.
 */
#include "form/dialog/LanguageDialog.h"

#include "RunEnv.h"
#include "qui/control/SectionWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
/// The key the catalogue stores an entry under: engine type, "-", section key.
QString catalogueKey(const Languages::LanguageParam* param) {
    // For example, a param whose type converts to 3 and whose section key is "abc" yields "3-abc";
    // paramBySection must accept this same form for a choice to find its entry.
    return QString::number(int(param->type)) + QLatin1Char('-') + param->sectionKey();
}
} // namespace

LanguageDialog::LanguageDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LanguageDialog"));
    resize(600, 300);
    setWindowTitle(QString());
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    setProperty("canMove", true);

    vltMain = new QVBoxLayout(this);
    vltMain->setObjectName(QStringLiteral("vltMain"));
    vltMain->setSpacing(0);
    vltMain->setContentsMargins(0, 0, 0, 0);

    fmTitleBar = new QFrame(this);
    fmTitleBar->setObjectName(QStringLiteral("fmTitleBar"));
    fmTitleBar->setMinimumHeight(32);
    fmTitleBar->setAutoFillBackground(false);
    fmTitleBar->setStyleSheet(QStringLiteral("background-color: rgb(255, 159, 26);"));
    auto* titleRow = new QHBoxLayout(fmTitleBar);
    titleRow->setObjectName(QStringLiteral("hltTitleBar"));
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnClose = new QPushButton(fmTitleBar);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setIcon(QIcon(QStringLiteral(":/resource/image/close_x2.png")));
    btnClose->setIconSize(QSize(14, 14));
    titleRow->addWidget(btnClose);
    vltMain->addWidget(fmTitleBar);

    auto* keywordRow = new QHBoxLayout;
    keywordRow->setObjectName(QStringLiteral("horizontalLayout"));
    keywordRow->setSpacing(0);
    const QMargins m = keywordRow->contentsMargins();
    keywordRow->setContentsMargins(0, m.top(), 0, m.bottom());
    keywordRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    leKeyword = new QLineEdit(this);
    leKeyword->setObjectName(QStringLiteral("leKeyword"));
    leKeyword->setFixedWidth(182);
    leKeyword->setStyleSheet(QStringLiteral("background-color: rgb(229, 229, 229);"));
    keywordRow->addWidget(leKeyword);
    // Stretch factor 1 for the keyword row.
    vltMain->addLayout(keywordRow, 1);
    // This spacer stays the layout's last item because addSection inserts each section at count()
    // - 1, just above it.
    vltMain->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Connects on_btnClose_clicked to btnClose by its object name; leKeyword_textChanged lacks the
    // on_ prefix, so it gets the explicit connection below.
    QMetaObject::connectSlotsByName(this);
    // Replaces all window flags, dropping the system title bar and frame; the orange fmTitleBar
    // and its close button take their place.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    connect(leKeyword, &QLineEdit::textChanged, this, &LanguageDialog::leKeyword_textChanged);
}

LanguageDialog::~LanguageDialog() = default;

void LanguageDialog::addSection(const QString& title, QVector<Languages::LanguageParam*> params) {
    auto* section = new SectionWidget(this);
    // The newest section always hides its separator, and the one before it gets its separator
    // back, so lines appear only between sections.
    section->setLineHidden(true);
    if (!sections.isEmpty())
        sections.last()->setLineHidden(false);
    sections.append(section);
    section->setColumnCount(4);
    section->setTitle(title);
    QStringList texts;
    QVariantList datas;
    for (const Languages::LanguageParam* param : params) {
        // Null params are skipped for both lists, so each text stays paired with its data at the
        // same index.
        if (!param)
            continue;
        texts << param->uiName;
        // The catalogue key, so that the choice finds its entry again.
        datas << QVariant(catalogueKey(param));
    }
    section->addOptions(texts, datas);
    vltMain->insertWidget(vltMain->count() - 1, section);
    connect(section, &SectionWidget::labelSelected, this,
            &LanguageDialog::sectionWidget_labelSelected);
}

void LanguageDialog::addSectionOfKeys(const QString& title, const QStringList& keys) {
    addSection(title, RunEnv::languages()->paramsOfType(Engines::AIUI, keys));
}

void LanguageDialog::leKeyword_textChanged(QString text) {
    // The same keyword goes to every section, so clearing the field passes an empty filter to each
    // of them.
    for (SectionWidget* section : sections)
        section->filterOptions(text);
}

void LanguageDialog::sectionWidget_labelSelected(QString, QVariant data) {
    const QString key = data.toString();
    Languages::LanguageParam* lang = RunEnv::languages()->paramBySection(key);
    // When the key names no catalogue entry, the key itself is emitted with a null entry, so
    // receivers must check lang before using it.
    emit lanuageSelected(lang ? lang->code : key, lang);
    close();
}

void LanguageDialog::on_btnClose_clicked(bool) {
    close();
}
