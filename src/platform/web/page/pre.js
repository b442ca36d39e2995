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
  Module['arguments'] = Module['arguments'] || ['--config', '/quarvel/config/demo.json', '--assets', '/quarvel/assets'];
  Module['preRun'] = [].concat(Module['preRun'] || [], [function () {
    ENV['QUARVEL_DATA'] = '/data';
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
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
