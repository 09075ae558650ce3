// The page's side of seeking (host/web/web_seek.cpp) and of the run that finds
// the scenes (web_main.cpp --survey) and of the one that makes a clip (--clip).
mergeInto(LibraryManager.library, {
  dadado_web_seeking: function (refresh) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['dadadoHost'].seeking(refresh >>> 0, wakeUp);
    });
  },
  dadado_web_scene: function (name, refresh) {
    Module['dadadoSurvey'].scene(UTF8ToString(name), refresh >>> 0);
  },
  dadado_web_survey_end: function (refreshes, level) {
    Module['dadadoSurvey'].end(refreshes >>> 0, level);
  },
  dadado_web_clip_progress: function (refresh) {
    if (Module['dadadoClip']) Module['dadadoClip'].progress(refresh >>> 0);
  },
  dadado_web_clip_bytes: function (bytes, size) {
    Module['dadadoClip'].bytes(HEAPU8.subarray(bytes, bytes + size));
  },
});
