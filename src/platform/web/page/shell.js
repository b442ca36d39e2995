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

  // The camera: one getUserMedia stream at a time, drawn into a canvas each video frame for the
  // program to take (its own number, so a late frame of a closed stream is never taken).
  var switchButton = document.getElementById('switch-camera');
  var camera = null;
  function startStream(cam) {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      cam.failed = true;
      return;
    }
    navigator.mediaDevices.getUserMedia({audio: false, video: {facingMode: cam.facing, width: {ideal: 640}, height: {ideal: 480}}})
      .then(function (stream) {
        if (camera !== cam) { stream.getTracks().forEach(function (t) { t.stop(); }); return; }
        cam.stream = stream;
        cam.video.srcObject = stream;
        return cam.video.play().then(function () {
          switchButton.style.display = 'block';
          var draw = function () {
            if (camera !== cam || cam.stream !== stream) return;
            var w = cam.video.videoWidth, h = cam.video.videoHeight;
            if (w > 0 && h > 0) {
              if (cam.canvas.width !== w || cam.canvas.height !== h) { cam.canvas.width = w; cam.canvas.height = h; }
              cam.context.drawImage(cam.video, 0, 0, w, h);
              cam.frame = {serial: cam.frame ? cam.frame.serial + 1 : 1, width: w, height: h,
                           pixels: cam.context.getImageData(0, 0, w, h).data};
            }
            if (cam.video.requestVideoFrameCallback) cam.video.requestVideoFrameCallback(draw);
            else requestAnimationFrame(draw);
          };
          draw();
        });
      })
      .catch(function (error) {
        console.warn('quarvel: no camera: ' + error);
        if (camera === cam) cam.failed = true;
      });
  }
  function stopStream(cam) {
    if (cam.stream) cam.stream.getTracks().forEach(function (t) { t.stop(); });
    cam.stream = null;
  }
  switchButton.addEventListener('click', function () {
    if (!camera) return;
    stopStream(camera);
    camera.facing = camera.facing === 'user' ? 'environment' : 'user';
    startStream(camera);
  });

  // The face landmark model, fetched the first time the front camera opens (the coil module),
  // with its progress on the page, and kept in the browser's cache for later visits.
  var modelFetch = null;
  function fetchModel() {
    if (modelFetch || Module.FS.analyzePath(Module.quarvelModelPath).exists) return;
    modelFetch = fetch(Module.quarvelModelUrl).then(function (answer) {
      if (!answer.ok) throw new Error('HTTP ' + answer.status);
      var total = Number(answer.headers.get('Content-Length')) || 0;
      var reader = answer.body.getReader();
      var parts = [];
      var received = 0;
      var pump = function () {
        return reader.read().then(function (step) {
          if (step.done) return;
          parts.push(step.value);
          received += step.value.length;
          Module.setStatus('Baixando o modelo do rosto: ' +
            (total ? Math.round(100 * received / total) + ' %' : Math.round(received / 1048576) + ' MB'));
          return pump();
        });
      };
      return pump().then(function () {
        var bytes = new Uint8Array(received);
        var at = 0;
        parts.forEach(function (part) { bytes.set(part, at); at += part.length; });
        Module.quarvelPutModel(bytes);
        if (typeof caches !== 'undefined') {
          caches.open('quarvel-models').then(function (cache) {
            return cache.put(Module.quarvelModelUrl, new Response(bytes));
          }).catch(function () {});
        }
        Module.setStatus('Modelo do rosto pronto.');
        setTimeout(function () { Module.setStatus(''); }, 5000);
      });
    }).catch(function (error) {
      console.warn('quarvel: the landmark model could not be fetched: ' + error);
      Module.setStatus('');
      modelFetch = null;
    });
  }

  window.Module = {
    canvas: canvas,
    quarvelShell: {
      takeEvents: function () { return JSON.stringify(events.splice(0, events.length)); },
      openCamera: function (token, facing) {
        if (facing === 'user') fetchModel();
        if (camera) stopStream(camera);
        var canvas2 = document.createElement('canvas');
        camera = {token: token, facing: facing, video: document.createElement('video'), canvas: canvas2,
                  context: canvas2.getContext('2d', {willReadFrequently: true}), frame: null, failed: false};
        camera.video.muted = true;
        camera.video.playsInline = true;
        startStream(camera);
      },
      closeCamera: function (token) {
        if (!camera || camera.token !== token) return;
        stopStream(camera);
        camera = null;
        switchButton.style.display = 'none';
      },
      cameraFrame: function (token) {
        if (!camera || camera.token !== token) return null;
        if (camera.failed) return {failed: true};
        return camera.frame;
      },
      setTextInput: function (on) {
        if (on && document.activeElement !== typing) typing.focus({preventScroll: true});
        if (!on && document.activeElement === typing) typing.blur();
      }
    },
    setStatus: function (text) {
      // emscripten's own progress lines, in the app's language.
      var progress = /^Downloading data\.\.\. \(([\d.]+)\/([\d.]+)\)/.exec(text);
      if (progress) text = 'Carregando… ' + Math.round(100 * Number(progress[1]) / Number(progress[2])) + ' %';
      else if (/^(Running|Preparing|Downloading)/.test(text)) text = text.indexOf('Running') === 0 ? '' : 'Carregando…';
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
