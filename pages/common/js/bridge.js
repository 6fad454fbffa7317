// The one way these pages reach the program: a query such as "app/appSetting" with its
// parameters goes out through the page bridge (window.CefViewQuery, which the program puts
// into every page it shows, in the file, page-scheme and web-server forms alike) and comes
// back as {code, message, data}. A page opened outside the program has no bridge; its queries
// fail with a clear answer instead of throwing.
(function () {
  'use strict';

  // The program reads the parameters from the text after the request's first "?" up to the
  // next one, as a URL query whose escapes it decodes, but it leaves the escapes of the
  // characters a query may hold ("+", "/", ":", "@" …) as they are: those go unescaped, and
  // what would split the query ("&", "=", "#", "%", "?") is escaped.
  var KEPT = { '%2B': '+', '%2F': '/', '%3A': ':', '%40': '@', '%2C': ',', '%3B': ';', '%24': '$' };
  function component(text) {
    return encodeURIComponent(text).replace(/%(2B|2F|3A|40|2C|3B|24)/gi, function (escape) {
      return KEPT[escape.toUpperCase()];
    });
  }

  function encode(params) {
    var parts = [];
    Object.keys(params || {}).forEach(function (key) {
      var value = params[key];
      if (value === undefined || value === null)
        return;
      parts.push(component(key) + '=' + component(String(value)));
    });
    return parts.join('&');
  }

  // An answer that is no result record (the text "null", a number, a text that is no JSON, a
  // record without a code) is marked, so the page says it could not read it.
  function unreadable(text) {
    return { code: -1, message: '', data: null, malformed: true, raw: String(text) };
  }

  function parseAnswer(text) {
    var answer = text;
    if (typeof text === 'string') {
      try {
        answer = JSON.parse(text);
      } catch (e) {
        return unreadable(text);
      }
    }
    if (!answer || typeof answer !== 'object' || Array.isArray(answer))
      return unreadable(text);
    var code = typeof answer.code === 'number' ? answer.code
      : (typeof answer.code === 'string' && /^-?\d+$/.test(answer.code.trim()) ? parseInt(answer.code, 10) : NaN);
    if (!isFinite(code))
      return unreadable(text);
    var data = answer.data;
    // Handlers send their data as a JSON text or as the value itself.
    if (typeof data === 'string') {
      try {
        data = JSON.parse(data);
      } catch (e) {
        /* a plain text stays a text */
      }
    }
    return {
      code: code,
      message: answer.message === undefined || answer.message === null ? '' : String(answer.message),
      data: data === undefined ? null : data
    };
  }

  function available() {
    return typeof window.CefViewQuery === 'function';
  }

  function query(name, params) {
    var query = encode(params);
    var request = query ? name + '?' + query : name;
    return new Promise(function (resolve) {
      if (!available()) {
        resolve({ code: -1, message: 'no page bridge', data: null, offline: true });
        return;
      }
      window.CefViewQuery({
        request: request,
        onSuccess: function (response) { resolve(parseAnswer(response)); },
        onFailure: function (code, message) {
          resolve({ code: code || -1, message: message === undefined ? '' : String(message), data: null });
        }
      });
    });
  }

  window.PelorinBridge = { query: query, available: available, parseAnswer: parseAnswer };
})();
