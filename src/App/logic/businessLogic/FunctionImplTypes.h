#pragma once

// The function request a device key or a page sends to a device's dispatcher: an action type,
// its flags and a text.

#include <QFlags>
#include <QMetaType>

/// The function a device asks for. Values without an enumerator (23, 37 to 10000) may still
/// travel in a request; the dispatcher starts nothing for them.
enum PelorinActionType : int {
    HM_AirMouse = -1,
    HM_AudioRecord = 0,
    HM_Record = 1,
    HM_Laser = 2,
    HM_Magnifier = 3,
    HM_Spotlight = 4,
    HM_MKey = 5,
    HM_Volume = 6,
    HM_Typing = 7,
    HM_TransTyping = 8,
    HM_ScreenShotTrans = 9,
    HM_WordTrans = 10,
    HM_Enter = 11,
    HM_Backspace = 12,
    HM_Sensitivity = 13,
    HM_Desktop = 14,
    HM_CustomShortcut = 15,
    HM_VoiceSearch = 16,
    HM_WebSearch = 17,
    HM_SwitchWindow = 18,
    HM_OpenWebPage = 19,
    HM_ChannelSwitch = 20,
    HM_AiPage = 21,
    HM_Chat = 22,
    HM_LockScreen = 24,
    HM_CloseWindow = 25,
    HM_MyComputer = 26,
    HM_Calculator = 27,
    HM_TaskManager = 28,
    HM_ControlPanel = 29,
    HM_Programs = 30,
    HM_CommandPrompt = 31,
    HM_OpenProgram = 32,
    HM_OpenFolder = 33,
    HM_Notepad = 34,
    HM_MouseKeyStatus = 35,
    HM_OpenEverything = 36,
    HM_SdkVoice = 10001,
};

/// One bit of a function request.
enum PelorinFunctionFlag : unsigned int {
    Flag_None = 0x0,
    Flag_On = 0x1,
    Flag_Off = 0x2,
    Flag_GearUp = 0x4,
    Flag_GearDown = 0x8,
    Flag_Asr = 0x10,
    Flag_Translate = 0x20,
    Flag_Subtitle = 0x40,
    Flag_VolumeWindow = 0x80,
    Flag_KeepRawDump = 0x100,
    Flag_DeviceMicrophone = 0x200,
    Flag_ShowMessage = 0x10000,
};
Q_DECLARE_FLAGS(PelorinFunctionFlags, PelorinFunctionFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(PelorinFunctionFlags)

/// An operation a queued signal may name; registered at start-up, carried by no signal yet.
enum OperationType : int { Operation_None = 0, Operation_Start = 1, Operation_Stop = 2 };

Q_DECLARE_METATYPE(PelorinActionType)
Q_DECLARE_METATYPE(OperationType)
Q_DECLARE_METATYPE(PelorinFunctionFlags)
