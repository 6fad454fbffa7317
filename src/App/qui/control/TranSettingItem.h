#pragma once

#include "config/language/Engines.h"
#include "device/IContextBinder.h"
#include "qui/zwidgets/IZContainer.h"

#include <QVariantList>
#include <QWidget>

class ZComboBox;
class QLabel;

/// A settings row for a translation direction: source language, "translate into", target
/// language, both bound to the device's settings record. Choosing a source language writes the
/// translation engine's matching language into the record, or warns when it has none.
class TranSettingItem : public QWidget, public IZContainer, public IContextBinder {
    Q_OBJECT
public:
    explicit TranSettingItem(QWidget* parent = nullptr);
    ~TranSettingItem() override;

    void initLanguages(Engines::EngineType sourceType, const QString& sourceField,
                       Engines::EngineType targetType, const QString& settingField,
                       const QString& targetField);
    void setFromParams(Engines::EngineType type, const QString& fieldName);
    void setToParams(Engines::EngineType type, const QString& fieldName);
    void setFromSettings(Engines::EngineCatetory category, const QString& fieldName);
    void setToSettings(Engines::EngineCatetory category, const QString& fieldName);
    void setFromItems(const QStringList& names, const QVariantList& keys, const QString& fieldName);
    void setToItems(const QStringList& names, const QVariantList& keys, const QString& fieldName);
    /// Both boxes from one engine type; only the source type is stored.
    void setSameTypeLanguages(Engines::EngineType type, const QString& sourceField,
                              const QString& targetField);
    void setLanguageLabel(const QString& text);

    ZComboBox* fromComboBox() const { return m_from; }
    ZComboBox* toComboBox() const { return m_to; }
    Engines::EngineType sourceEngineType() const { return m_sourceType; }
    Engines::EngineType targetEngineType() const { return m_targetType; }

    /// Binds the boxes to the new device's settings record and shows its values.
    void onContextChanged() override;

private slots:
    void onFromLanguageChanged(int index);

private:
    void fillBox(ZComboBox* box, const QStringList& names, const QVariantList& keys,
                 const QString& fieldName);
    void fillWithParams(ZComboBox* box, Engines::EngineType type, const QString& fieldName);
    void fillWithSettings(ZComboBox* box, Engines::EngineCatetory category,
                          const QString& fieldName);

    Engines::EngineType m_sourceType = Engines::ENGINE_UNKNOWN;
    Engines::EngineType m_targetType = Engines::ENGINE_UNKNOWN;
    QString m_settingField;
    QLabel* m_languageLabel = nullptr;
    ZComboBox* m_from = nullptr;
    ZComboBox* m_to = nullptr;
};
