/*
 * Builds a fixed-geometry dialog that lists the system's audio inputs and preselects the current
 * device's microphone. It writes the user's choice into that device's shared product record under
 * the product data lock. connectSlotsByName ties the on_<object>_<signal> slots to the widgets
 * through their object names. The start and end buttons send the chat function with the on or off
 * flag to the current device.
 */
#include "form/dialog/AudioInputChooseDialog.h"

#include "RunEnv.h"
#include "device/DeviceContext.h"
#include "device/DeviceServices.h"
#include "device/ProductInfo.h"
#include "logic/businessLogic/FunctionImpl.h"

#include "QsLog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QReadLocker>
#include <QSignalBlocker>
#include <QWriteLocker>

AudioInputChooseDialog::AudioInputChooseDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AudioInputChooseDialog"));
    resize(400, 300);
    setWindowTitle(tr("Dialog"));
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(30, 240, 341, 32);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    label = new QLabel(tr("麦克风"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(30, 70, 61, 16);
    cbAudioInputDevices = new QComboBox(this);
    cbAudioInputDevices->setObjectName(QStringLiteral("cbAudioInputDevices"));
    cbAudioInputDevices->setGeometry(110, 60, 261, 31);
    pbEndMeeting = new QPushButton(tr("结束会议"), this);
    pbEndMeeting->setObjectName(QStringLiteral("pbEndMeeting"));
    pbEndMeeting->setGeometry(210, 140, 75, 31);
    pbStartMeeting = new QPushButton(tr("开始会议"), this);
    pbStartMeeting->setObjectName(QStringLiteral("pbStartMeeting"));
    pbStartMeeting->setGeometry(60, 140, 75, 31);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This works only because each object name above matches its slot name. It runs before
    // fillDevices, and fillDevices blocks the box's signals so that filling the list writes
    // nothing.
    QMetaObject::connectSlotsByName(this);
    fillDevices();
}

AudioInputChooseDialog::~AudioInputChooseDialog() = default;

// If listing throws, the box stays empty and the preselection below finds nothing.
void AudioInputChooseDialog::fillDevices() {
    QList<DeviceServices::AudioInputInfo> inputs;
    try {
        inputs = DeviceServices::instance().audioInputNames();
    } catch (...) {
        QLOG_ERROR() << "AudioInputChooseDialog: listing the audio inputs failed";
    }
    // Filling must not count as the user's choice: the product record is shared by every
    // device of the product, so only a choice in the box writes it.
    const QSignalBlocker blocker(cbAudioInputDevices);
    for (const DeviceServices::AudioInputInfo& input : inputs) {
        QLOG_DEBUG() << "Device Name:" << input.name;
        QLOG_DEBUG() << "Supported Codecs:" << input.codecs;
        QLOG_DEBUG() << "Supported Sample Rates:" << input.sampleRates;
        QLOG_DEBUG() << "Is Default Input Device:" << input.isDefault;
        QLOG_DEBUG() << "--------------------------------------";
        cbAudioInputDevices->addItem(input.name);
    }
    DeviceContext* context = RunEnv::currentDevice;
    if (context && context->productInfo) {
        QString current;
        {
            // The record is shared with other threads, so it is read under the lock and copied out
            // before searching.
            QReadLocker lock(&ProductInfo::dataLock());
            current = context->productInfo->inputDevice;
        }
        // An exact text match is needed. A stored name missing from the list leaves the first item
        // shown while the record keeps the old name.
        const int index = cbAudioInputDevices->findText(current);
        if (index >= 0)
            cbAudioInputDevices->setCurrentIndex(index);
    }
}

void AudioInputChooseDialog::on_buttonBox_accepted() {}

void AudioInputChooseDialog::on_cbAudioInputDevices_currentIndexChanged(int index) {
    // Index -1, as when the box is emptied, writes an empty name.
    const QString text = index < 0 ? QString() : cbAudioInputDevices->itemText(index);
    QLOG_DEBUG() << "Selected Input Device:" << text;
    DeviceContext* context = RunEnv::currentDevice;
    if (!context || !context->productInfo)
        return;
    // In memory only; nothing is saved here.
    QWriteLocker lock(&ProductInfo::dataLock());
    context->productInfo->inputDevice = text;
}

void AudioInputChooseDialog::sendMeeting(PelorinFunctionFlag flag, const QString& message) {
    DeviceContext* context = RunEnv::currentDevice;
    // With no current device or no function implementation, the press does nothing.
    if (!context || !context->functionImpl)
        return;
    context->functionImpl->invokeFunction(HM_Chat, PelorinFunctionFlags(flag), message);
}

void AudioInputChooseDialog::on_pbStartMeeting_clicked() {
    sendMeeting(Flag_On, QStringLiteral("start chat"));
}

void AudioInputChooseDialog::on_pbEndMeeting_clicked() {
    sendMeeting(Flag_Off, QStringLiteral("stop chat"));
}
