// Part of quarvel.js (--pre-js), before the program starts: the program's arguments, and the
// data folder in the browser's IndexedDB, read back before main() and written back after
// changes (every second while something changed, and when the page is hidden or left).
// libsodium's random bytes, on every thread of the page (its own set-up runs on one only).
Module['getRandomValue'] = function () {
  var word = new Uint32Array(1);
  crypto.getRandomValues(word);
  return word[0] >>> 0;
};
if (typeof ENVIRONMENT_IS_PTHREAD === 'undefined' || !ENVIRONMENT_IS_PTHREAD) {
  // Where the face tracker reads dlib's landmark model (the settings' ar.landmarkModel).
  Module['quarvelModelUrl'] = 'models/shape_predictor_68_face_landmarks.dat';
  Module['quarvelModelPath'] = '/usr/share/dlib/shape_predictor_68_face_landmarks.dat';
  Module['quarvelPutModel'] = function (bytes) {
    FS.mkdirTree('/usr/share/dlib');
    FS.writeFile(Module['quarvelModelPath'], bytes);
  };
  Module['arguments'] = Module['arguments'] || ['--config', '/quarvel/config/demo.json', '--assets', '/quarvel/assets'];
  Module['preRun'] = [].concat(Module['preRun'] || [], [function () {
    ENV['QUARVEL_DATA'] = '/data';
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    // The face landmark model, when an earlier visit of the coil module stored it in the cache.
    if (typeof caches !== 'undefined') {
      addRunDependency('quarvel-model');
      caches.open('quarvel-models')
        .then(function (cache) { return cache.match(Module['quarvelModelUrl']); })
        .then(function (answer) { return answer ? answer.arrayBuffer() : null; })
        .then(function (bytes) { if (bytes) Module['quarvelPutModel'](new Uint8Array(bytes)); })
        .catch(function (e) { console.warn('quarvel: the cached landmark model could not be read', e); })
        .then(function () { removeRunDependency('quarvel-model'); });
    }
    addRunDependency('quarvel-data');
    FS.syncfs(true, function (err) {
      if (err) console.error('quarvel: the saved data could not be read', err);
      removeRunDependency('quarvel-data');
      var syncing = null;
      var again = false;
      // Writes the data folder back to IndexedDB; resolves when it is stored.
      Module['quarvelSync'] = function () {
        if (syncing) { again = true; return syncing; }
        syncing = new Promise(function (resolve) {
          FS.syncfs(false, function (e) {
            if (e) console.error('quarvel: the data could not be saved', e);
            syncing = null;
            resolve(!e);
            if (again) { again = false; Module['quarvelSync'](); }
          });
        });
        return syncing;
      };
      setInterval(function () { Module['quarvelSync'](); }, 1000);
      document.addEventListener('visibilitychange', function () {
        if (document.visibilityState === 'hidden') Module['quarvelSync']();
      });
      window.addEventListener('pagehide', function () { Module['quarvelSync'](); });
    });
  }]);
}
