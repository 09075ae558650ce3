// The C++ web host's calls into the page (host/web/web_host.cpp). The page hands
// its host object to the module as Module.dadadoHost (page.js).
mergeInto(LibraryManager.library, {
  dadado_web_mode: function (mode) {
    Module['dadadoHost'].mode(mode);
  },
  dadado_web_present: function (screen, dac, refresh, changed) {
    Module['dadadoHost'].present(HEAPU8, screen, dac, refresh >>> 0, changed !== 0);
  },
  dadado_web_wait: function (refresh) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['dadadoHost'].wait(refresh >>> 0, wakeUp);
    });
  },
  dadado_web_audio: function (stereo, frames) {
    Module['dadadoHost'].audio(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2));
  },
  dadado_web_next_key: function () {
    return Module['dadadoHost'].nextKey();
  },
  dadado_web_finish: function () {
    Module['dadadoHost'].finish();
  },
});
