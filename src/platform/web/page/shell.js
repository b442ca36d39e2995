// The page's side of the web shell: sizes the canvas, collects the input (pointer, touch,
// keys, wheel, typed text from a hidden input so a phone shows its keyboard, the browser's
// back as Escape) for the program's window to take each frame, and shows the load progress.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var typing = document.getElementById('typing');
  var status = document.getElementById('status');
  var events = [];

  function resize() {
    var ratio = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      events.push({type: 'resized', x: w, y: h});
    }
  }
  window.addEventListener('resize', resize);
  resize();

  function position(e) {
    var r = canvas.getBoundingClientRect();
    return {x: (e.clientX - r.left) * canvas.width / r.width, y: (e.clientY - r.top) * canvas.height / r.height};
  }
  var firstTouch = true;
  function pointer(kind) {
    return function (e) {
      var p = position(e);
      if (e.pointerType === 'touch') {
        if (kind === 'down' && firstTouch) {
          firstTouch = false;
          // Where the browser allows it: the whole screen, upright.
          var root = document.documentElement;
          if (root.requestFullscreen) root.requestFullscreen().then(function () {
            if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('portrait');
          }).catch(function () {});
        }
        events.push({type: 'finger' + kind, x: p.x, y: p.y, finger: e.pointerId});
      } else {
        events.push({type: 'mouse' + kind, x: p.x, y: p.y, button: e.button === 2 ? 1 : (e.button === 1 ? 2 : 0)});
      }
      if (kind === 'down') canvas.setPointerCapture(e.pointerId);
      e.preventDefault();
    };
  }
  canvas.addEventListener('pointerdown', pointer('down'));
  canvas.addEventListener('pointermove', pointer('move'));
  canvas.addEventListener('pointerup', pointer('up'));
  canvas.addEventListener('pointercancel', pointer('up'));
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  canvas.addEventListener('wheel', function (e) {
    events.push({type: 'wheel', wheel: -e.deltaY / 100});
    e.preventDefault();
  }, {passive: false});

  var names = {
    Enter: 'Return', Escape: 'Escape', Backspace: 'Backspace', Tab: 'Tab', Delete: 'Delete', ' ': 'Space',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Home: 'Home', End: 'End',
    PageUp: 'PageUp', PageDown: 'PageDown', Insert: 'Insert'
  };
  var sides = {
    ControlLeft: 'Left Ctrl', ControlRight: 'Right Ctrl', ShiftLeft: 'Left Shift', ShiftRight: 'Right Shift',
    AltLeft: 'Left Alt', AltRight: 'Right Alt', NumpadEnter: 'Keypad Enter'
  };
  function keyName(e) {
    if (sides[e.code]) return sides[e.code];
    if (names[e.key]) return names[e.key];
    if (e.key.length === 1) return e.key.toUpperCase();
    return e.key;
  }
  function key(kind) {
    return function (e) {
      events.push({type: 'key' + kind, key: keyName(e), ctrl: e.ctrlKey, repeat: e.repeat});
      // Keys the page would act on itself (Tab, Backspace navigation, space scrolling).
      if (document.activeElement !== typing || e.key === 'Tab' || e.key === 'Enter') e.preventDefault();
    };
  }
  window.addEventListener('keydown', key('down'));
  window.addEventListener('keyup', key('up'));
  typing.addEventListener('input', function (e) {
    if (e.data) events.push({type: 'text', text: e.data});
    typing.value = '';
  });

  // The browser's back (Android's back key) is Escape; the page stays.
  history.pushState({quarvel: true}, '');
  window.addEventListener('popstate', function () {
    events.push({type: 'keydown', key: 'Escape'}, {type: 'keyup', key: 'Escape'});
    history.pushState({quarvel: true}, '');
  });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState !== 'hidden') events.push({type: 'exposed'});
  });

  window.Module = {
    canvas: canvas,
    quarvelShell: {
      takeEvents: function () { return JSON.stringify(events.splice(0, events.length)); },
      setTextInput: function (on) {
        if (on && document.activeElement !== typing) typing.focus({preventScroll: true});
        if (!on && document.activeElement === typing) typing.blur();
      }
    },
    setStatus: function (text) {
      status.textContent = text;
      status.style.display = text ? 'block' : 'none';
    },
    monitorRunDependencies: function (left) {
      if (left === 0) Module.setStatus('');
    },
    onRuntimeInitialized: function () { Module.setStatus(''); document.body.classList.add('running'); },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); }
  };
  if (!window.crossOriginIsolated) {
    Module.setStatus('Esta página precisa ser servida com isolamento de origem (COOP/COEP): use ./web.');
  }
  var script = document.createElement('script');
  script.src = 'quarvel.js';
  document.body.appendChild(script);
})();
