// The routes of the shared pages. Each builds its section ("#page-<route>") and asks the
// program through the page bridge. A failure the query is known to answer is told in the
// page's own words, in the UI language (the program's message, written for its peers too,
// stays a tooltip); any other code that is not 0 is shown with its message, and an answer the
// page cannot use (no result record, data missing or of the wrong kind) says so.
(function () {
  'use strict';

  var DEVICE_ICON = '<svg viewBox="0 0 64 64" fill="none" stroke="currentColor" stroke-width="3" ' +
    'aria-hidden="true"><rect x="18" y="6" width="28" height="52" rx="14"/>' +
    '<line x1="32" y1="6" x2="32" y2="24"/><line x1="18" y1="24" x2="46" y2="24"/></svg>';

  function section(ctx, id, extraClass, children) {
    return ctx.el('section', { id: 'page-' + id, class: 'page' + (extraClass ? ' ' + extraClass : '') }, children);
  }

  function failed(answer) {
    return !answer || answer.code !== 0;
  }

  function isObject(value) {
    return !!value && typeof value === 'object' && !Array.isArray(value);
  }

  // The line of a failed query: the page's text of what failed, then the program's message,
  // or the page's words for an answer it could not read or for a page outside the program.
  // A refusal the page's text names in full (own) keeps the program's message as the line's
  // tooltip only.
  function fail(ctx, line, key, answer, own) {
    if (!answer || answer.malformed) {
      ctx.status(line, false, key, { i18n: 'bad_answer' });
    } else if (answer.offline) {
      ctx.status(line, false, key, { i18n: 'no_bridge' });
    } else if (own) {
      ctx.status(line, false, key);
      if (answer.message)
        line.setAttribute('title', answer.message);
    } else {
      ctx.status(line, false, key, answer.message);
    }
  }

  // An answer that ends nothing badly (a dialog the user closed): a plain word, no failure.
  function neutral(ctx, line, key) {
    ctx.status(line, true, key);
    line.className = 'status neutral';
  }

  // The answer of a query that opens a dialog, told apart by its message: the query's own
  // cancel answer (cancelText() gives it: the user closed the dialog without a choice) is no
  // failure; the busy answer (another of the program's dialogs is still open) has its own text;
  // any other code 1 is a failure. The program answers in the UI language, which is the page's.
  function dialogAnswer(ctx, cancelText) {
    return function (answer) {
      if (answer.code !== 1)
        return null;
      if (answer.message === cancelText())
        return { neutral: 'not_changed' };
      return answer.message === ctx.t('answer_dialog_open') ? 'dialog_open' : null;
    };
  }
  // The recordings folder's cancel answer, the same in every language.
  var FOLDER_CANCELLED = '操作取消!';

  // Asks the program and hands a usable answer to use(answer). Everything else ends on the
  // line: a failure the query is known to answer in the page's own words, any other code that
  // is not 0, an unreadable answer, data that check() refuses, or data that breaks the page
  // while it is shown. keys: the failure text, or {failed, refused, known, unreadable}: the
  // text put before the program's message, the page's own full text of every refusal,
  // known(answer) giving the own text of a failure told apart by its code or message (or
  // {neutral: key} for an answer that is no failure; null for one it does not expect), and the
  // text of an unusable answer.
  function ask(ctx, line, keys, name, params, check, use) {
    if (typeof keys === 'string')
      keys = { failed: keys };
    var failedKey = keys.failed || keys.refused;
    var unreadableKey = keys.unreadable || failedKey;
    return ctx.query(name, params).then(function (answer) {
      if (!answer || answer.malformed) {
        fail(ctx, line, unreadableKey, answer);
        return;
      }
      if (failed(answer)) {
        var known = answer.offline ? null : (keys.known ? keys.known(answer) : keys.refused);
        if (known && known.neutral)
          neutral(ctx, line, known.neutral);
        else if (known)
          fail(ctx, line, known, answer, true);
        else
          fail(ctx, line, failedKey, answer);
        return;
      }
      if (check && !check(answer.data)) {
        fail(ctx, line, unreadableKey, null);
        return;
      }
      try {
        use(answer);
      } catch (e) {
        fail(ctx, line, unreadableKey, null);
      }
    });
  }

  function row(ctx, labelKey, valueNode) {
    return ctx.el('div', { class: 'row' }, [ctx.el('div', { class: 'label', i18n: labelKey }), ctx.el('div', { class: 'value' }, [valueNode])]);
  }

  function readonly(ctx, value, id) {
    return ctx.el('span', { class: 'readonly', id: id, text: value === undefined || value === null || value === '' ? '—' : value });
  }

  var routes = {};

  routes.noDevice = {
    render: function (ctx) {
      var line = ctx.el('p', { class: 'status', id: 'search-status' });
      var icon = ctx.el('div', { class: 'illustration' });
      icon.innerHTML = DEVICE_ICON;
      var button = ctx.el('button', { id: 'search-device', i18n: 'search_device', onclick: function () {
        button.disabled = true;
        ctx.status(line, true, 'searching');
        ask(ctx, line, 'search_failed', 'operation/btnSearchDevice', null, null, function () {
          ctx.status(line, true, 'search_started');
        }).then(function () {
          button.disabled = false;
        });
      } });
      return section(ctx, 'noDevice', 'center', [
        icon,
        ctx.el('h1', { i18n: 'no_device_title' }),
        ctx.el('p', { class: 'hint', i18n: 'no_device_usb' }),
        ctx.el('p', { class: 'hint', i18n: 'no_device_bluetooth' }),
        button,
        line
      ]);
    }
  };

  routes.LoadingDevice = {
    render: function (ctx) {
      return section(ctx, 'LoadingDevice', 'center', [
        ctx.el('div', { class: 'spinner', role: 'progressbar' }),
        ctx.el('h1', { i18n: 'loading_title' }),
        ctx.el('div', { class: 'bar' }, [ctx.el('span')]),
        ctx.el('p', { class: 'hint', i18n: 'loading_hint' })
      ]);
    }
  };

  routes.error = {
    render: function (ctx) {
      var code = ctx.el('span', { class: 'code', id: 'error-code', text: '—' });
      var message = ctx.el('span', { id: 'error-message', text: '' });
      var line = ctx.el('p', { class: 'status', id: 'retry-status' });
      var button = ctx.el('button', { id: 'retry', i18n: 'retry', onclick: function () {
        // A success reloads the page; only a failure is left to show.
        ask(ctx, line, 'retry_failed', 'operation/refreshPage', null, null, function () {});
      } });
      this.show = function () {
        var error = window.PelorinState.loadError;
        code.textContent = error ? String(error.code) : '—';
        message.textContent = error ? error.message : '';
      };
      this.show();
      return section(ctx, 'error', 'center', [
        ctx.el('h1', { i18n: 'error_title' }),
        ctx.el('p', { class: 'hint', i18n: 'error_hint' }),
        ctx.el('p', {}, [ctx.el('span', { i18n: 'error_code' }), ' ', code]),
        ctx.el('p', {}, [ctx.el('span', { i18n: 'error_message' }), ' ', message]),
        button,
        line
      ]);
    },
    onState: function (kind) {
      if (kind === 'loadError' && this.show)
        this.show();
    }
  };

  routes.settings = {
    render: function (pageCtx) {
      // The outcome lines are brought into view as they are written: the page is taller than
      // its window, and the common line sits below its last row.
      var ctx = Object.create(pageCtx);
      ctx.status = function (node) {
        pageCtx.status.apply(null, arguments);
        node.scrollIntoView({ block: 'nearest' });
      };
      var line = ctx.el('p', { class: 'status', id: 'settings-status' });
      var rows = ctx.el('div', { class: 'rows', id: 'settings-rows' });
      var page = section(ctx, 'settings', '', [ctx.el('h1', { i18n: 'settings_title' }), rows, line]);

      function saved() {
        ctx.status(line, true, 'saved');
      }
      // "app/setAppSetting" answers code 1 for a value it refuses; the page sends one kind of
      // value at a time, so the code tells which.
      function set(params, refusedKey, use) {
        return ask(ctx, line, { failed: 'save_failed', known: function (answer) {
          return answer.code === 1 && refusedKey ? refusedKey : null;
        } }, 'app/setAppSetting', params, null, use || saved);
      }
      function withPath(name, key, node, cancelText) {
        return ask(ctx, line, { failed: 'save_failed', known: dialogAnswer(ctx, cancelText) }, name, null, isObject, function (answer) {
          node.textContent = answer.data[key] || '—';
          saved();
        });
      }

      ask(ctx, line, 'load_failed', 'app/appSetting', null, function (data) {
        return isObject(data) && Array.isArray(data.langList);
      }, function (answer) {
        var data = answer.data;
        var languages = Array.isArray(data.langList) ? data.langList : [];
        var storedLanguage = data.language;
        var select = ctx.el('select', { id: 'setting-language', onchange: function () {
          var wanted = select.value;
          set({ lang: wanted }, 'language_refused', function () {
            storedLanguage = wanted;
            saved();
          }).then(function () {
            // What the program keeps stays selected.
            if (storedLanguage !== wanted)
              select.value = storedLanguage;
          });
        } });
        languages.forEach(function (item) {
          var option = ctx.el('option', { value: item.lang, text: item.langName || item.lang });
          if (item.lang === data.language)
            option.selected = true;
          select.appendChild(option);
        });
        var autoStart = ctx.el('input', { type: 'checkbox', id: 'setting-autostart', onchange: function () {
          var wanted = autoStart.checked;
          // The answer names "autoStart" only when the change took effect.
          set({ autoStart: wanted ? 'true' : 'false' }, null, function (answer) {
            if (isObject(answer.data) && answer.data.autoStart === wanted) {
              saved();
            } else {
              autoStart.checked = !wanted;
              ctx.status(line, false, 'auto_start_failed');
            }
          });
        } });
        autoStart.checked = !!data.isAutoStart;
        // The proxy's outcome is told next to its field, in view however short the window.
        var proxyLine = ctx.el('p', { class: 'status', id: 'setting-proxy-status' });
        var proxy = ctx.el('input', { type: 'text', id: 'setting-proxy', placeholder: 'proxy_placeholder' });
        var storedProxy = data.proxyServer || '';
        proxy.value = storedProxy;
        var proxySave = ctx.el('button', { class: 'secondary', id: 'setting-proxy-save', i18n: 'save', onclick: function () {
          var value = proxy.value.trim();
          ask(ctx, proxyLine, { failed: 'save_failed', known: function (answer) {
            return answer.code === 1 ? 'proxy_refused' : null;
          } }, 'app/setAppSetting', { proxyServer: value }, null, function () {
            // An empty value keeps the stored proxy: it cannot be cleared here.
            if (value) {
              storedProxy = value;
              ctx.status(proxyLine, true, 'saved');
            } else {
              proxy.value = storedProxy;
              neutral(ctx, proxyLine, 'proxy_kept');
            }
          });
        } });
        var clean = ctx.el('button', { class: 'secondary', id: 'setting-clean-cache', i18n: 'clear_cache', onclick: function () {
          set({ cleanCache: 'true' });
        } });
        var recordPath = readonly(ctx, '', 'setting-record-path');
        var recordChange = ctx.el('button', { class: 'secondary', id: 'setting-record-change', i18n: 'change', onclick: function () {
          withPath('operation/setRecordPath', 'path', recordPath, function () { return FOLDER_CANCELLED; });
        } });
        var shortcut = readonly(ctx, '', 'setting-shortcut');
        var shortcutButton = ctx.el('button', { class: 'secondary', id: 'setting-shortcut-set', i18n: 'set_shortcut', onclick: function () {
          withPath('operation/shortcutKey', 'shortcutKey', shortcut, function () { return ctx.t('answer_cancel_setting'); });
        } });

        rows.appendChild(row(ctx, 'language', select));
        rows.appendChild(row(ctx, 'auto_start', ctx.el('label', { class: 'inline' }, [autoStart, ctx.el('span', { i18n: 'auto_start_hint' })])));
        rows.appendChild(row(ctx, 'proxy', ctx.el('div', {}, [ctx.el('div', { class: 'inline' }, [proxy, proxySave]), proxyLine])));
        rows.appendChild(row(ctx, 'record_folder', ctx.el('div', { class: 'inline' }, [recordPath, recordChange])));
        rows.appendChild(row(ctx, 'shortcut_key', ctx.el('div', { class: 'inline' }, [shortcut, shortcutButton])));
        rows.appendChild(row(ctx, 'cache', ctx.el('div', { class: 'inline' }, [readonly(ctx, data.cachePath, 'setting-cache-path'), clean])));
        rows.appendChild(row(ctx, 'version', readonly(ctx, data.version, 'setting-version')));
        if (data.firmwareVer !== undefined)
          rows.appendChild(row(ctx, 'firmware_version', readonly(ctx, data.firmwareVer, 'setting-firmware')));
        rows.appendChild(row(ctx, 'hidden_update', ctx.el('span', { class: 'readonly', id: 'setting-hidden-update', i18n: data.isHiddenUpdate ? 'yes' : 'no' })));
        window.PelorinI18n.apply(rows);
        page.setAttribute('data-loaded', 'true');

        // The folder is a detail of its row: without it the row keeps its dash.
        ctx.query('operation/recordPath').then(function (reply) {
          if (!failed(reply) && isObject(reply.data))
            recordPath.textContent = reply.data.path || '—';
        });
      });
      return page;
    }
  };

  routes.checkStatusList = {
    render: function (ctx) {
      var list = ctx.el('ul', { class: 'list', id: 'status-list' });
      var line = ctx.el('p', { class: 'status', id: 'status-status' });
      var page = section(ctx, 'checkStatusList', '', [ctx.el('h1', { i18n: 'status_title' }), ctx.el('p', { class: 'hint', i18n: 'status_hint' }), list, line]);
      ctx.status(line, true, 'checking');
      ask(ctx, line, 'load_failed', 'operation/checkStatusList', null, Array.isArray, function (answer) {
        line.textContent = '';
        line.className = 'status';
        answer.data.filter(isObject).forEach(function (item) {
          list.appendChild(ctx.el('li', {}, [
            ctx.el('span', { class: 'when', text: item.timestamp || '' }),
            ctx.el('span', { class: 'what', text: item.item || '' }),
            ctx.el('span', { class: 'badge ' + (item.status ? 'ok' : 'fail'), i18n: item.status ? 'status_ok' : 'status_fail' })
          ]));
        });
        page.setAttribute('data-loaded', 'true');
      });
      return page;
    }
  };

  // The mail form of the support and feedback pages: the four fields "app/sendEmail" reads.
  function mailForm(ctx, id, titleKey, introKey) {
    var contact = ctx.el('input', { type: 'text', id: id + '-contact', placeholder: 'contact_placeholder' });
    var phone = ctx.el('input', { type: 'tel', id: id + '-phone', placeholder: 'phone_placeholder' });
    var content = ctx.el('textarea', { id: id + '-content', placeholder: 'content_placeholder' });
    var withLog = ctx.el('input', { type: 'checkbox', id: id + '-with-log' });
    withLog.checked = true;
    var line = ctx.el('p', { class: 'status', id: id + '-status' });
    var send = ctx.el('button', { id: id + '-send', i18n: 'send', onclick: function () {
      if (!content.value.trim()) {
        ctx.status(line, false, 'content_required');
        return;
      }
      send.disabled = true;
      ctx.status(line, true, 'sending');
      // The page sends every field, so code 1 is a mail that did not go.
      ask(ctx, line, { failed: 'send_failed', known: function (answer) {
        return answer.code === 1 ? 'mail_not_sent' : null;
      } }, 'app/sendEmail', {
        contact: contact.value.trim(),
        phoneNum: phone.value.trim(),
        content: content.value,
        withLog: withLog.checked ? 'true' : 'false'
      }, null, function () {
        ctx.status(line, true, 'send_ok');
      }).then(function () {
        send.disabled = false;
      });
    } });
    return section(ctx, id, '', [
      ctx.el('h1', { i18n: titleKey }),
      ctx.el('p', { class: 'hint', i18n: introKey }),
      ctx.el('div', { class: 'form-line' }, [ctx.el('label', { for: id + '-contact', i18n: 'contact' }), contact]),
      ctx.el('div', { class: 'form-line' }, [ctx.el('label', { for: id + '-phone', i18n: 'phone' }), phone]),
      ctx.el('div', { class: 'form-line' }, [ctx.el('label', { for: id + '-content', i18n: 'content' }), content]),
      ctx.el('div', { class: 'form-line' }, [ctx.el('label', { class: 'inline' }, [withLog, ctx.el('span', { i18n: 'with_log' })])]),
      send,
      line
    ]);
  }

  routes.service = { render: function (ctx) { return mailForm(ctx, 'service', 'service_title', 'service_intro'); } };
  routes.feedback = { render: function (ctx) { return mailForm(ctx, 'feedback', 'feedback_title', 'feedback_intro'); } };

  routes.privacy = {
    render: function (ctx) {
      var line = ctx.el('p', { class: 'status', id: 'privacy-status' });
      function answer(consent) {
        ask(ctx, line, 'save_failed', 'device/setPrivateEnableStatus', { privateStatus: consent ? 'true' : 'false' }, null, function () {
          ctx.status(line, true, consent ? 'privacy_agreed' : 'privacy_declined');
        });
      }
      return section(ctx, 'privacy', '', [
        ctx.el('h1', { i18n: 'privacy_title' }),
        ctx.el('div', { class: 'agreement', id: 'privacy-text' }, [
          ctx.el('p', { i18n: 'privacy_p1' }),
          ctx.el('p', { i18n: 'privacy_p2' }),
          ctx.el('p', { i18n: 'privacy_p3' })
        ]),
        ctx.el('p', { class: 'hint', i18n: 'privacy_decline_hint' }),
        ctx.el('div', { class: 'inline' }, [
          ctx.el('button', { id: 'privacy-agree', i18n: 'agree', onclick: function () { answer(true); } }),
          ctx.el('button', { class: 'secondary', id: 'privacy-decline', i18n: 'decline', onclick: function () { answer(false); } })
        ]),
        line
      ]);
    }
  };

  routes.deviceSettings = {
    render: function (ctx) {
      var rows = ctx.el('div', { class: 'rows', id: 'device-settings-rows' });
      var line = ctx.el('p', { class: 'status', id: 'device-settings-status' });
      var page = section(ctx, 'deviceSettings', '', [ctx.el('h1', { i18n: 'device_settings_title' }), rows, line]);
      ask(ctx, line, { refused: 'no_device_settings', unreadable: 'load_failed' }, 'device/deviceSetting', null, isObject, function (answer) {
        Object.keys(answer.data).sort().forEach(function (key) {
          var value = answer.data[key];
          var node;
          if (typeof value === 'boolean') {
            node = ctx.el('input', { type: 'checkbox', 'data-key': key, onchange: function () {
              var params = {};
              params[key] = node.checked ? 'true' : 'false';
              // The page sends a value each time, so code 1 is a device that went away.
              ask(ctx, line, { failed: 'save_failed', known: function (answer) {
                return answer.code === 1 ? 'no_device_settings' : null;
              } }, 'device/setDeviceSetting', params, null, function () {
                ctx.status(line, true, 'saved');
              });
            } });
            node.checked = value;
          } else {
            node = readonly(ctx, typeof value === 'object' ? JSON.stringify(value) : value);
          }
          rows.appendChild(ctx.el('div', { class: 'row' }, [ctx.el('div', { class: 'label', text: key }), ctx.el('div', { class: 'value' }, [node])]));
        });
        page.setAttribute('data-loaded', 'true');
      });
      return page;
    }
  };

  // The tab list travels as Base64 of its UTF-8 JSON text. The padding is left off: the
  // program's decoder does not need it, and "=" is a character the query escapes.
  function base64Json(value) {
    var bytes = new TextEncoder().encode(JSON.stringify(value));
    var binary = '';
    for (var i = 0; i < bytes.length; ++i)
      binary += String.fromCharCode(bytes[i]);
    return btoa(binary).replace(/=+$/, '');
  }

  function tabTitle(tab) {
    var name = String(tab.tabName || tab.tabCode || tab.url || '');
    return name.length > 3 && /_H5$/.test(name) ? name.slice(0, -3) : name;
  }

  // The tabs of the current device in the user's order, each shown or hidden; saved as the
  // device's own arrangement, which the main window's tab row then follows.
  routes.navTab = {
    render: function (ctx) {
      var list = ctx.el('ul', { class: 'list', id: 'tab-list' });
      var line = ctx.el('p', { class: 'status', id: 'tab-status' });
      var tabs = [];
      var save = ctx.el('button', { id: 'tab-save', i18n: 'save', disabled: true, onclick: function () {
        save.disabled = true;
        ask(ctx, line, 'save_failed', 'operation/setAiPageList', { list: base64Json(tabs) }, null, function () {
          ctx.status(line, true, 'saved');
          // What the program keeps is shown, read back.
          load(false);
        }).then(function () {
          save.disabled = false;
        });
      } });
      var page = section(ctx, 'navTab', '', [
        ctx.el('h1', { i18n: 'tab_settings_title' }),
        ctx.el('p', { class: 'hint', i18n: 'tab_settings_hint' }),
        list,
        ctx.el('div', { class: 'inline' }, [save]),
        line
      ]);

      function move(from, to) {
        if (to < 0 || to >= tabs.length)
          return;
        var tab = tabs.splice(from, 1)[0];
        tabs.splice(to, 0, tab);
        draw();
      }

      function draw() {
        list.textContent = '';
        tabs.forEach(function (tab, index) {
          var shown = ctx.el('input', { type: 'checkbox', class: 'tab-shown', onchange: function () {
            tab.hidden = !shown.checked;
          } });
          shown.checked = !tab.hidden;
          list.appendChild(ctx.el('li', { 'data-url': tab.url || '' }, [
            ctx.el('label', { class: 'inline what' }, [shown, ctx.el('span', { class: 'tab-name', text: tabTitle(tab) })]),
            ctx.el('button', { class: 'secondary tab-up', 'data-i18n-title': 'move_up', text: '\u2191', disabled: index === 0,
              onclick: function () { move(index, index - 1); } }),
            ctx.el('button', { class: 'secondary tab-down', 'data-i18n-title': 'move_down', text: '\u2193',
              disabled: index === tabs.length - 1, onclick: function () { move(index, index + 1); } })
          ]));
        });
        window.PelorinI18n.apply(list);
      }

      function load(clearLine) {
        ask(ctx, line, { refused: 'no_device_tabs', unreadable: 'load_failed' }, 'operation/aiPageList', null, Array.isArray, function (answer) {
          tabs = answer.data.filter(isObject).map(function (tab) {
            var copy = {};
            Object.keys(tab).forEach(function (key) { copy[key] = tab[key]; });
            copy.hidden = !!tab.hidden;
            return copy;
          });
          draw();
          if (clearLine) {
            line.textContent = '';
            line.className = 'status';
          }
          save.disabled = tabs.length === 0;
          page.setAttribute('data-loaded', 'true');
        });
      }

      load(true);
      return page;
    }
  };

  routes.test = {
    render: function (ctx) {
      var input = ctx.el('input', { type: 'text', id: 'test-request', value: 'app/appSetting' });
      var out = ctx.el('pre', { class: 'answer', id: 'test-answer' });
      var run = ctx.el('button', { id: 'test-run', i18n: 'run_query', onclick: function () {
        var text = input.value.trim();
        var at = text.indexOf('?');
        var name = at < 0 ? text : text.slice(0, at);
        var params = {};
        if (at >= 0) {
          text.slice(at + 1).split('&').forEach(function (pair) {
            if (!pair)
              return;
            var eq = pair.indexOf('=');
            params[decodeURIComponent(eq < 0 ? pair : pair.slice(0, eq))] = eq < 0 ? '' : decodeURIComponent(pair.slice(eq + 1));
          });
        }
        ctx.query(name, params).then(function (answer) {
          out.textContent = JSON.stringify(answer, null, 2);
        });
      } });
      return section(ctx, 'test', '', [
        ctx.el('h1', { i18n: 'test_title' }),
        ctx.el('p', { class: 'hint', i18n: 'test_hint' }),
        ctx.el('div', { class: 'inline' }, [input, run]),
        out
      ]);
    }
  };

  // The file search's answer when this computer has no file search.
  var NOT_AVAILABLE = '文件搜索在此电脑上不可用';

  routes.superSearch = {
    render: function (ctx) {
      var input = ctx.el('input', { type: 'text', id: 'search-keyword', placeholder: 'search_placeholder' });
      var type = ctx.el('select', { id: 'search-type' }, [
        ctx.el('option', { value: '1', i18n: 'search_programs' }),
        ctx.el('option', { value: '2', i18n: 'search_files' })
      ]);
      var list = ctx.el('ul', { class: 'list', id: 'search-results' });
      var line = ctx.el('p', { class: 'status', id: 'search-answer' });
      function hit(item) {
        // Installed programs carry a name and an icon, files a name and their full path.
        var program = item.name !== undefined && item.fileName === undefined;
        var icon = null;
        if (program && typeof item.icon === 'string' && /^[A-Za-z0-9+/=]+$/.test(item.icon))
          icon = ctx.el('img', { class: 'icon', alt: '', src: 'data:image/png;base64,' + item.icon });
        return ctx.el('li', {}, [
          icon,
          ctx.el('span', { class: 'what', text: String((program ? item.name : item.fileName) || '') }),
          program ? null : ctx.el('span', { class: 'when', text: String(item.fullPath || item.path || '') })
        ]);
      }
      function search() {
        var keyword = input.value.trim();
        list.textContent = '';
        if (!keyword) {
          ctx.status(line, false, 'search_keyword_required');
          return;
        }
        ctx.status(line, true, 'searching');
        ctx.query('everything/search', { keyword: keyword, type: type.value }).then(function (answer) {
          if (!answer || answer.malformed || answer.offline) {
            fail(ctx, line, 'file_search_failed', answer);
            return;
          }
          if (failed(answer)) {
            // Not available: the program's answer that there is no file search here, or its
            // answer to a search that broke off (no plug-in); any other refusal says why.
            if (answer.code === -1 || (answer.code === 1 && answer.message === NOT_AVAILABLE))
              fail(ctx, line, 'search_not_available', answer, true);
            else
              fail(ctx, line, 'file_search_failed', answer);
            return;
          }
          var data = answer.data;
          if (!isObject(data) || !Array.isArray(data.searchDataArray)) {
            fail(ctx, line, 'file_search_failed', null);
            return;
          }
          var items = data.searchDataArray.filter(isObject);
          ctx.status(line, true, 'search_done', String(items.length));
          items.forEach(function (item) { list.appendChild(hit(item)); });
        });
      }
      input.addEventListener('keydown', function (event) {
        if (event.key === 'Enter')
          search();
      });
      return section(ctx, 'superSearch', '', [
        ctx.el('h1', { i18n: 'search_title' }),
        ctx.el('div', { class: 'inline' }, [input, type, ctx.el('button', { id: 'search-run', i18n: 'search', onclick: search })]),
        line,
        list
      ]);
    }
  };

  window.PelorinRoutes = routes;
})();
