// The page API of the program's bridge, injected after Qt's qwebchannel.js at document
// creation: window.CallBridge, window.CefViewQuery and window.CefViewQueryCancel. Calls made
// before the channel is up wait and go out in order.
(function () {
    'use strict';
    if (window.CallBridge && window.CallBridge.__pelorinBridge)
        return;

    var native = null;
    var waiting = [];
    var nextId = 1;
    var pending = {};
    var listeners = {};

    function whenReady(call) {
        if (native)
            call(native);
        else
            waiting.push(call);
    }

    function invokeMethod(name) {
        var args = Array.prototype.slice.call(arguments, 1);
        whenReady(function (bridge) { bridge.invokeMethod(String(name), args); });
        return true;
    }

    function addEventListener(name, listener) {
        if (typeof listener !== 'function')
            return;
        var list = listeners[name] || (listeners[name] = []);
        if (list.indexOf(listener) < 0)
            list.push(listener);
    }

    function removeEventListener(name, listener) {
        var list = listeners[name];
        if (!list)
            return;
        var at = list.indexOf(listener);
        if (at >= 0)
            list.splice(at, 1);
    }

    function onEvent(name, args) {
        (listeners[name] || []).slice().forEach(function (listener) {
            try {
                listener.apply(null, args || []);
            } catch (e) {
                console.error('CallBridge listener of ' + name + ': ' + e);
            }
        });
    }

    function query(q) {
        q = q || {};
        var id = nextId++;
        pending[id] = { onSuccess: q.onSuccess, onFailure: q.onFailure };
        var request = (q.request === undefined || q.request === null) ? '' : String(q.request);
        // A property write: the channel sends no reply to it, so the answer is the only
        // message back.
        whenReady(function (bridge) { bridge.submittedQuery = [request, id]; });
        return id;
    }

    function cancel(id) {
        if (!pending.hasOwnProperty(id))
            return;
        delete pending[id];
        whenReady(function (bridge) { bridge.cancelQuery(id); });
    }

    // Exactly one callback per query, none for a cancelled one.
    function onAnswer(id, success, response, error) {
        var entry = pending[id];
        if (!entry)
            return;
        delete pending[id];
        try {
            if (success) {
                if (typeof entry.onSuccess === 'function')
                    entry.onSuccess(response);
            } else if (typeof entry.onFailure === 'function') {
                entry.onFailure(error, response);
            }
        } catch (e) {
            console.error('CefViewQuery callback: ' + e);
        }
    }

    // Qt WebEngine ignores -webkit-app-region; the regions are reported to the window instead.
    var regionTimer = null;
    var lastRegions = '';
    function appRegion(element) {
        var style = window.getComputedStyle(element);
        return style.getPropertyValue('-webkit-app-region') || style.webkitAppRegion || '';
    }
    function reportRegions() {
        regionTimer = null;
        if (!native || !document.documentElement)
            return;
        var drag = [], noDrag = [];
        var all = document.documentElement.getElementsByTagName('*');
        for (var i = 0; i < all.length; ++i) {
            var region = appRegion(all[i]);
            if (region !== 'drag' && region !== 'no-drag')
                continue;
            var box = all[i].getBoundingClientRect();
            if (box.width <= 0 || box.height <= 0)
                continue;
            (region === 'drag' ? drag : noDrag).push([box.left, box.top, box.width, box.height]);
        }
        var text = JSON.stringify([drag, noDrag]);
        if (text === lastRegions)
            return;
        lastRegions = text;
        native.reportRegions(drag, noDrag);
    }
    function scheduleRegions() {
        if (regionTimer !== null)
            clearTimeout(regionTimer);
        regionTimer = setTimeout(reportRegions, 100);
    }
    function watchRegions() {
        window.addEventListener('load', scheduleRegions);
        window.addEventListener('resize', scheduleRegions);
        window.addEventListener('scroll', scheduleRegions, true);
        var observe = function () {
            new MutationObserver(scheduleRegions).observe(document.documentElement, {
                attributes: true, childList: true, subtree: true, characterData: true
            });
            scheduleRegions();
        };
        if (document.documentElement)
            observe();
        else
            document.addEventListener('DOMContentLoaded', observe);
    }

    // The script runs in every page of the profile; only a view that publishes the bridge
    // gives its page a channel. A page without one (a pop-up, the developer tools) gets no
    // bridge functions, so its scripts see at once that there is no program to ask, rather
    // than queries that are never answered.
    if (typeof QWebChannel === 'undefined' || !window.qt || !window.qt.webChannelTransport)
        return;

    window.CallBridge = {
        __pelorinBridge: true,
        invokeMethod: invokeMethod,
        invoke: invokeMethod,
        addEventListener: addEventListener,
        removeEventListener: removeEventListener
    };
    window.CefViewQuery = window.cefViewQuery = query;
    window.CefViewQueryCancel = window.cefViewQueryCancel = cancel;

    var webChannel = new QWebChannel(window.qt.webChannelTransport, function (channel) {
        var bridge = channel.objects.CallBridge;
        bridge.queryAnswered.connect(onAnswer);
        bridge.eventRaised.connect(onEvent);
        native = bridge;
        var calls = waiting;
        waiting = [];
        calls.forEach(function (call) { call(bridge); });
        watchRegions();
    });
    // A reply to a call of the page this one replaced (the page's reload, asked for through the
    // bridge, is answered after the new page has its channel) has no callback here: drop it
    // instead of throwing in the new page.
    var handleResponse = webChannel.handleResponse;
    webChannel.handleResponse = function (message) {
        if (message && typeof webChannel.execCallbacks[message.id] !== 'function')
            return;
        handleResponse(message);
    };
})();
