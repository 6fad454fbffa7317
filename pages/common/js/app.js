// The router and the page texts of the shared pages. The route is the address's fragment
// ("#/settings"), or its query in the debug menu's form ("?/test"); the texts come from
// lang/local.js (window.__LOCAL__), and setLang switches them in place.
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
      lang = String(lang || '').trim();
      if (!lang)
        return;
      i18n.lang = lang;
      document.documentElement.setAttribute('lang', lang === 'zh' ? 'zh-CN' : lang);
      i18n.apply(document);
    }
  };

  function initialLanguage() {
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

  // A status line that shows the outcome of a query in words.
  function status(node, ok, key, detail) {
    node.className = 'status ' + (ok ? 'ok' : 'fail');
    node.textContent = '';
    node.appendChild(el('span', { i18n: key }));
    if (detail)
      node.appendChild(document.createTextNode(' ' + detail));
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
    }
  };

  i18n.lang = initialLanguage();
  window.addEventListener('hashchange', render);
  document.addEventListener('DOMContentLoaded', function () {
    i18n.use(i18n.lang);
    render();
  });
})();
