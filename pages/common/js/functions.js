// The functions the program calls in its pages by script. Each is a property of window, so a
// call never meets a ReferenceError; those these pages have no use for keep the last value for
// the page and do nothing else.
(function () {
  'use strict';

  var state = window.PelorinState = {
    lang: null,
    battery: null,
    dpi: null,
    reportRate: null,
    lighting: null,
    firmwareUpgrade: 0,
    cursor: null,
    serial: '',
    hiddenMenus: [],
    loadError: null,
    lastDeviceEvent: null,
    lastVoiceEvent: null,
    messages: [],
    calls: []
  };

  function note(name, args) {
    state.calls.push({ name: name, args: Array.prototype.slice.call(args) });
    if (state.calls.length > 100)
      state.calls.shift();
  }

  function refresh(kind) {
    if (window.PelorinApp && typeof window.PelorinApp.onState === 'function')
      window.PelorinApp.onState(kind);
  }

  window.setLang = function (lang) {
    note('setLang', arguments);
    if (window.PelorinApp)
      window.PelorinApp.setLanguage(lang);
  };
  window.setBattery = function (level) { note('setBattery', arguments); state.battery = level; refresh('battery'); };
  window.updateBattery = function (level) { note('updateBattery', arguments); state.battery = level; refresh('battery'); };
  window.setCurrentDpi = function (index) { note('setCurrentDpi', arguments); state.dpi = index; };
  window.setRptRate = function (index) { note('setRptRate', arguments); state.reportRate = index; };
  window.setLightingEffect = function (status, effect) {
    note('setLightingEffect', arguments);
    state.lighting = { status: status, effect: effect };
  };
  window.showFirmwareUpgrade = function (show) { note('showFirmwareUpgrade', arguments); state.firmwareUpgrade = show; };
  window.updateCursor = function (value) { note('updateCursor', arguments); state.cursor = value; };
  window.updateSoundRecording = function () { note('updateSoundRecording', arguments); };
  window.setSerialNum = function (serial) { note('setSerialNum', arguments); state.serial = String(serial); };
  window.hiddenMenu = function (menus) {
    note('hiddenMenu', arguments);
    try {
      state.hiddenMenus = typeof menus === 'string' ? JSON.parse(menus) : (menus || []);
    } catch (e) {
      state.hiddenMenus = [];
    }
  };
  window.onDeviceEvent = function (event) {
    note('onDeviceEvent', arguments);
    try {
      state.lastDeviceEvent = typeof event === 'string' ? JSON.parse(event) : event;
    } catch (e) {
      state.lastDeviceEvent = event;
    }
  };
  window.onVoiceCallback = function (event) { note('onVoiceCallback', arguments); state.lastVoiceEvent = event; };
  window.handleLoadError = function (code, message) {
    note('handleLoadError', arguments);
    state.loadError = { code: code, message: message === undefined ? '' : String(message) };
    refresh('loadError');
  };
  window.updateAsrLang = function () { note('updateAsrLang', arguments); };
  window.sendStatEvent = function (name, event) { note('sendStatEvent', arguments); };
  window.aiConfigure = function () { note('aiConfigure', arguments); };
  window.sendDeviceInfo = function () { note('sendDeviceInfo', arguments); };
  window.externalFunc = function () { note('externalFunc', arguments); };
  window.SEBR = {
    setMessage: function (message) {
      note('SEBR.setMessage', arguments);
      state.messages.push(message);
    }
  };
})();
