// The router and the page texts of the shared pages. The route is the address's fragment
// ("#/settings"), or its query in the debug menu's form ("?/test"); the texts come from
// lang/local.js (window.__LOCAL__), and setLang switches them in place. A page starts in the
// UI language: the address's "lang=" when it names one, else the program's answer.
(function () {
  'use strict';

  var FALLBACK = 'zh';

  function texts(lang) {
    var all = window.__LOCAL__ || {};
    return all[lang] || null;
  }

  var i18n = window.PelorinI18n = {
    lang: null,
    t: function (key) {
      var own = texts(i18n.lang);
      if (own && typeof own[key] === 'string')
        return own[key];
      var en = texts('en');
      // A backend language without a text shows the English one, else the Chinese one.
      if (i18n.lang !== FALLBACK && en && typeof en[key] === 'string')
        return en[key];
      var zh = texts(FALLBACK);
      return zh && typeof zh[key] === 'string' ? zh[key] : key;
    },
    apply: function (root) {
      root = root || document;
      Array.prototype.forEach.call(root.querySelectorAll('[data-i18n]'), function (node) {
        node.textContent = i18n.t(node.getAttribute('data-i18n'));
      });
      Array.prototype.forEach.call(root.querySelectorAll('[data-i18n-placeholder]'), function (node) {
        node.setAttribute('placeholder', i18n.t(node.getAttribute('data-i18n-placeholder')));
      });
      Array.prototype.forEach.call(root.querySelectorAll('[data-i18n-title]'), function (node) {
        node.setAttribute('title', i18n.t(node.getAttribute('data-i18n-title')));
      });
      document.title = i18n.t('app_title');
    },
    use: function (lang) {
      lang = languageCode(lang);
      if (!lang)
        return;
      i18n.lang = lang;
      document.documentElement.setAttribute('lang', lang === 'zh' ? 'zh-CN' : lang);
      i18n.apply(document);
    }
  };

  // A language code as the program names its languages ("zh", "en", "cht" …).
  function languageCode(text) {
    text = String(text || '').trim();
    return /^[A-Za-z0-9_-]{1,16}$/.test(text) ? text : '';
  }

  // "lang=<code>" in the address's query or in the route's own query ("#/error?lang=en").
  function addressLanguage() {
    var hash = String(location.hash || '');
    var at = hash.indexOf('?');
    var texts = [String(location.search || '').replace(/^\?/, ''), at < 0 ? '' : hash.slice(at + 1)];
    for (var i = 0; i < texts.length; ++i) {
      var pairs = texts[i].split('&');
      for (var j = 0; j < pairs.length; ++j) {
        var eq = pairs[j].indexOf('=');
        if (eq > 0 && pairs[j].slice(0, eq) === 'lang') {
          var code = '';
          try {
            code = languageCode(decodeURIComponent(pairs[j].slice(eq + 1)));
          } catch (e) {
            /* a broken escape names no language */
          }
          if (code)
            return code;
        }
      }
    }
    return '';
  }

  // Outside the program only the browser's language is known. Inside it the browser's
  // language is the one the views were given for the backend's pages, not the UI language.
  function browserLanguage() {
    var browser = String(navigator.language || '').toLowerCase();
    return browser.indexOf('zh') === 0 ? 'zh' : 'en';
  }

  // el('p', {class: 'hint', i18n: 'key'}, [children…])
  function el(tag, attrs, children) {
    var node = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (name) {
      var value = attrs[name];
      if (value === undefined || value === null || value === false)
        return;
      if (name === 'i18n') {
        node.setAttribute('data-i18n', value);
        node.textContent = i18n.t(value);
      } else if (name === 'placeholder') {
        node.setAttribute('data-i18n-placeholder', value);
        node.setAttribute('placeholder', i18n.t(value));
      } else if (name === 'text') {
        node.textContent = String(value);
      } else if (name.indexOf('on') === 0 && typeof value === 'function') {
        node.addEventListener(name.slice(2), value);
      } else if (value === true) {
        node.setAttribute(name, '');
      } else {
        node.setAttribute(name, String(value));
      }
    });
    (children || []).forEach(function (child) {
      if (child === null || child === undefined)
        return;
      node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
    });
    return node;
  }

  // A status line that shows the outcome of a query in words; the detail is a text of the
  // program's or ({i18n: key}) a page text, which follows a language change.
  function status(node, ok, key, detail) {
    node.className = 'status ' + (ok ? 'ok' : 'fail');
    node.textContent = '';
    node.removeAttribute('title');
    node.appendChild(el('span', { i18n: key }));
    if (detail && typeof detail === 'object' && detail.i18n) {
      node.appendChild(document.createTextNode(' '));
      node.appendChild(el('span', { i18n: detail.i18n }));
    } else if (detail) {
      node.appendChild(document.createTextNode(' ' + detail));
    }
  }

  function routeName() {
    var hash = String(location.hash || '');
    var text = hash.indexOf('#/') === 0 ? hash.slice(2) : '';
    if (!text) {
      var search = String(location.search || '');
      if (search.indexOf('?/') === 0)
        text = search.slice(2);
    }
    text = decodeURIComponent(text.split('?')[0].split('/')[0]).trim();
    return text || 'noDevice';
  }

  var current = { name: null, route: null };
  // Set once the program has called setLang: its word is the latest.
  var toldByProgram = false;

  function render() {
    var routes = window.PelorinRoutes || {};
    var name = routeName();
    // A product's own name for its tab settings ("#/" + its aiCollection) is that page.
    var route = routes[name] || routes.navTab;
    var root = document.getElementById('app');
    root.textContent = '';
    current = { name: name, route: route };
    var page = route.render({ el: el, t: i18n.t, status: status, query: window.PelorinBridge.query, name: name });
    root.appendChild(page);
    i18n.apply(root);
  }

  window.PelorinApp = {
    el: el,
    render: render,
    route: function () { return current.name; },
    onState: function (kind) {
      if (current.route && typeof current.route.onState === 'function')
        current.route.onState(kind);
    },
    // The program's setLang: it outranks what the page found out by itself.
    setLanguage: function (lang) {
      toldByProgram = true;
      i18n.use(lang);
    }
  };

  // The page is shown once it knows its language, so no text of another language flashes by;
  // while an answer is late the page shows in the browser's language, and switches when the
  // answer comes.
  var LANGUAGE_WAIT_MS = 10000;
  var root = document.documentElement;

  function start() {
    var shown = false;
    function show(lang) {
      if (shown) {
        if (!toldByProgram && lang && lang !== i18n.lang)
          i18n.use(lang);
        return;
      }
      shown = true;
      if (!toldByProgram && lang)
        i18n.use(lang);
      else
        i18n.use(i18n.lang);
      root.style.visibility = '';
      render();
    }
    var fromAddress = addressLanguage();
    var bridge = window.PelorinBridge;
    if (fromAddress || !bridge || !bridge.available()) {
      show(fromAddress);
      return;
    }
    setTimeout(function () { show(''); }, LANGUAGE_WAIT_MS);
    bridge.query('app/appSetting').then(function (answer) {
      var data = answer && answer.code === 0 ? answer.data : null;
      show(data && typeof data === 'object' ? languageCode(data.language) : '');
    });
  }

  i18n.lang = addressLanguage() || browserLanguage();
  if (!addressLanguage() && window.PelorinBridge && window.PelorinBridge.available())
    root.style.visibility = 'hidden';
  window.addEventListener('hashchange', render);
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', start);
  else
    start();
})();
