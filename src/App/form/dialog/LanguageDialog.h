#pragma once

#include "config/language/Languages.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <QVector>

class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SectionWidget;

/// A frameless picker of a recognition language: the catalogue's languages in titled
/// sections, four to a row, filtered by a keyword.
class LanguageDialog : public QDialog {
    Q_OBJECT
public:
    explicit LanguageDialog(QWidget* parent = nullptr);
    ~LanguageDialog() override;

    /// One section with one option per catalogue entry.
    void addSection(const QString& title, QVector<Languages::LanguageParam*> params);
    /// One section with the AIUI languages under the keys (all of them for no keys).
    void addSectionOfKeys(const QString& title, const QStringList& keys);

    const QVector<SectionWidget*>& sectionList() const { return sections; }
    QLineEdit* keywordEdit() const { return leKeyword; }

signals:
    /// key: the chosen language's code (the option's data when it names no entry); lang: the
    /// catalogue entry, or null.
    void lanuageSelected(QString key, Languages::LanguageParam* lang);

public slots:
    void sectionWidget_labelSelected(QString label, QVariant data);
    void leKeyword_textChanged(QString text);
    void on_btnClose_clicked(bool checked);

private:
    QVBoxLayout* vltMain = nullptr;
    QFrame* fmTitleBar = nullptr;
    QPushButton* btnClose = nullptr;
    QLineEdit* leKeyword = nullptr;
    QVector<SectionWidget*> sections;
};

Q_DECLARE_METATYPE(Languages::LanguageParam*)
