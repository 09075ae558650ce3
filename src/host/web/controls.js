// The controls bar: play and pause, the seek bar with the scenes marked and
// named, the show time, volume and mute, a link to this moment, a clip of the
// scene or of a stretch between two marks as a GIF, fullscreen and "End the
// show". Under the stage while there is room for it; over the stage
// in fullscreen and on short landscape screens, where it shows on a pointer
// move or a tap and hides after 2 s.
//
// The page (page.js) hands it a player:
//   refresh()           the refresh on the screen, -1 before the show
//   state()             'idle' (not started), 'seeking', 'playing', 'paused' or 'ended'
//   togglePause(), seek(refresh), end(), toggleFullscreen()
//   makeClip(args, progress)  a GIF of the stretch --from/--to `args` name,
//                       made beside the page; resolves to a Blob of it
'use strict';

const DadadoControls = (() => {
  const HIDE_MS = 2000;
  const VOLUME_KEY = 'dadado-volume';
  const SEEK_STEP_S = 5;

  const $ = (id) => document.getElementById(id);
  const player = $('player');
  const bar = $('bar');
  const seek = $('seek');
  const marksBox = $('marks');
  const preview = $('preview');
  const timeText = $('time');
  const sceneSelect = $('scene');
  const playButton = $('play');
  const muteButton = $('mute');
  const volumeSlider = $('volume');
  const linkButton = $('copy-link');
  const fullscreenButton = $('fullscreen');
  const endButton = $('end');
  const clipButton = $('clip');
  const clipMarkButton = $('clip-mark');
  const status = $('status');
  const pauseMark = $('pause-mark');

  let host = null;
  let marks = []; // { name, refresh }, in show order
  let length = 0; // refreshes
  let dragging = false;
  let hideTimer = null;
  let shownRefresh = null;
  let shownState = null;

  // ---- sound level ------------------------------------------------------------

  let gain = null;
  let volume = 1;
  let muted = false;
  try {
    const kept = JSON.parse(localStorage.getItem(VOLUME_KEY) || 'null');
    if (kept && typeof kept.volume === 'number') volume = Math.min(1, Math.max(0, kept.volume));
    if (kept && typeof kept.muted === 'boolean') muted = kept.muted;
  } catch {
    // no storage here, or not ours: the defaults
  }

  function applyVolume() {
    if (gain) gain.gain.value = muted ? 0 : volume * volume; // the slider follows loudness, not amplitude
    volumeSlider.value = String(Math.round(volume * 100));
    const silent = muted || volume === 0;
    muteButton.classList.toggle('muted', silent);
    muteButton.setAttribute('aria-label', silent ? 'Unmute' : 'Mute');
    muteButton.title = silent ? 'Unmute' : 'Mute';
    try {
      localStorage.setItem(VOLUME_KEY, JSON.stringify({ volume, muted }));
    } catch {
      // the level holds for this visit only
    }
  }

  // Where the show's sound goes in an audio context: through the volume.
  function outputFor(context) {
    gain = context.createGain();
    gain.connect(context.destination);
    applyVolume();
    return gain;
  }

  function setVolume(v) {
    volume = Math.min(1, Math.max(0, v));
    if (volume > 0) muted = false;
    applyVolume();
  }

  // At volume 0 the button shows the sound off, so a press turns it on,
  // at half the level, whether or not it was muted first.
  function toggleMute() {
    if (muted || volume === 0) {
      muted = false;
      if (volume === 0) volume = 0.5;
    } else {
      muted = true;
    }
    applyVolume();
  }

  // The gain the show's sound goes through now, for the page's test hook.
  function gainValue() {
    return gain ? gain.gain.value : null;
  }

  // ---- showing and hiding -------------------------------------------------------

  const shortLandscape = window.matchMedia('(orientation: landscape) and (max-height: 500px)');

  function overlaid() {
    return document.fullscreenElement === player || shortLandscape.matches;
  }

  function layout() {
    player.classList.toggle('overlay', overlaid());
    show();
  }

  function keepShown() {
    const state = host ? host.state() : 'idle';
    // Focus from a click stays on the button; only the keyboard's keeps the
    // bar up.
    return state === 'idle' || state === 'paused' || state === 'ended' || dragging || bar.matches(':hover') ||
      !!bar.querySelector(':focus-visible');
  }

  function hide() {
    hideTimer = null;
    if (!overlaid() || keepShown()) return;
    player.classList.add('controls-hidden');
  }

  // Shows the bar; over the stage it hides again after a while.
  function show() {
    player.classList.remove('controls-hidden');
    if (hideTimer) clearTimeout(hideTimer);
    hideTimer = overlaid() ? setTimeout(hide, HIDE_MS) : null;
  }

  function shown() {
    return !player.classList.contains('controls-hidden') && bar.offsetHeight > 0 &&
      getComputedStyle(bar).visibility !== 'hidden';
  }

  // ---- the seek bar -------------------------------------------------------------

  function sceneAt(refresh) {
    let at = -1;
    for (let i = 0; i < marks.length && marks[i].refresh <= refresh; ++i) at = i;
    return at;
  }

  function drawMarks() {
    marksBox.textContent = '';
    sceneSelect.textContent = '';
    for (let i = 0; i < marks.length; ++i) {
      const from = marks[i].refresh;
      const to = i + 1 < marks.length ? marks[i + 1].refresh : length;
      const segment = document.createElement('div');
      segment.className = 'mark';
      segment.style.left = `${(100 * from) / length}%`;
      segment.style.width = `${(100 * Math.max(0, to - from)) / length}%`;
      segment.textContent = marks[i].name;
      segment.title = `${marks[i].name} · ${DadadoLinks.clock(from)}`;
      marksBox.appendChild(segment);
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = `${marks[i].name} · ${DadadoLinks.clock(from)}`;
      sceneSelect.appendChild(option);
    }
    nameMarks();
    seek.max = String(Math.max(1, length - 1));
    seek.disabled = length === 0;
    sceneSelect.disabled = marks.length === 0;
    shownRefresh = null;
  }

  // A scene too short on this screen for its name keeps only its mark (the
  // name is in its tooltip and in the scene list).
  function nameMarks() {
    for (const segment of marksBox.children) segment.classList.toggle('unnamed', segment.offsetWidth < 34);
  }
  window.addEventListener('resize', nameMarks);

  // The scenes of the files now loaded, as the survey found them.
  function setScenes(found, refreshes) {
    marks = found.slice();
    length = refreshes;
    drawMarks();
    update();
  }

  function showPreview(refresh) {
    const at = sceneAt(refresh);
    preview.textContent = `${DadadoLinks.clock(refresh)}${at >= 0 ? ` · ${marks[at].name}` : ''}`;
    preview.style.left = `${(100 * refresh) / Math.max(1, length)}%`;
    preview.hidden = false;
  }

  let pendingSeek = null;
  function seekSoon(refresh, delay) {
    if (pendingSeek) clearTimeout(pendingSeek);
    pendingSeek = setTimeout(() => {
      pendingSeek = null;
      host.seek(refresh);
    }, delay);
  }

  seek.addEventListener('input', () => {
    dragging = true;
    showPreview(Number(seek.value));
    timeText.textContent = `${DadadoLinks.clock(Number(seek.value))} / ${DadadoLinks.clock(length)}`;
  });
  seek.addEventListener('change', () => {
    dragging = false;
    preview.hidden = true;
    seekSoon(Number(seek.value), 0);
  });
  seek.addEventListener('pointerleave', () => {
    if (!dragging) preview.hidden = true;
  });
  seek.addEventListener('pointermove', (e) => {
    if (dragging || seek.disabled || e.pointerType === 'touch') return;
    const box = seek.getBoundingClientRect();
    const fraction = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
    showPreview(Math.round(fraction * (length - 1)));
  });
  // Arrows go 5 s, Page Up and Page Down a scene; a few presses in a row make
  // one seek.
  let pendingTarget = null;
  seek.addEventListener('keydown', (e) => {
    const now = pendingTarget !== null ? pendingTarget : Math.max(0, host.refresh());
    const step = Math.round((SEEK_STEP_S * DadadoRefresh.numerator) / DadadoRefresh.denominator);
    let target = null;
    if (e.key === 'ArrowRight' || e.key === 'ArrowUp') target = now + step;
    else if (e.key === 'ArrowLeft' || e.key === 'ArrowDown') target = now - step;
    else if (e.key === 'PageDown' && sceneAt(now) + 1 < marks.length) target = marks[sceneAt(now) + 1].refresh;
    else if (e.key === 'PageUp') {
      const at = sceneAt(now);
      // Back to the start of this scene, or of the one before when just past it.
      const back = at > 0 && now - marks[at].refresh < step ? at - 1 : at;
      if (back >= 0) target = marks[back].refresh;
    } else if (e.key === 'Home') target = 0;
    else if (e.key === 'End' && marks.length) target = marks[marks.length - 1].refresh;
    if (target === null) return;
    e.preventDefault();
    pendingTarget = Math.min(Math.max(0, target), length - 1);
    seek.value = String(pendingTarget);
    showPreview(pendingTarget);
    seekSoon(pendingTarget, 300);
  });

  sceneSelect.addEventListener('change', () => {
    const mark = marks[Number(sceneSelect.value)];
    if (mark) host.seek(mark.refresh);
  });

  // ---- the buttons --------------------------------------------------------------

  playButton.addEventListener('click', () => host.togglePause());
  endButton.addEventListener('click', () => host.end());
  fullscreenButton.addEventListener('click', () => host.toggleFullscreen());
  muteButton.addEventListener('click', toggleMute);
  volumeSlider.addEventListener('input', () => setVolume(Number(volumeSlider.value) / 100));

  let statusTimer = null;
  function say(text, forMs) {
    status.textContent = text;
    if (statusTimer) clearTimeout(statusTimer);
    statusTimer = forMs
      ? setTimeout(() => {
          statusTimer = null;
          update(true);
        }, forMs)
      : null;
  }

  async function copyLink() {
    const refresh = Math.max(0, host.refresh());
    const link = DadadoLinks.linkTo(refresh, location.href);
    try {
      await navigator.clipboard.writeText(link);
      say(`link to ${DadadoLinks.clock(refresh)} copied`, 3000);
    } catch {
      // No clipboard for this page (an address that is not https): the link
      // to copy by hand.
      window.prompt('A link to this moment:', link);
    }
  }
  linkButton.addEventListener('click', copyLink);

  // ---- clips --------------------------------------------------------------------

  // "Save a clip" makes the scene on the screen into a GIF; the mark button
  // (or F9, as in the window) marks where a clip starts, and a second press,
  // or "Save a clip", where it ends. The show plays on while the clip is made
  // beside it, from the show's start in lockstep, so the clip holds exactly
  // the frames the show has at those refreshes.
  let clipStart = null; // the marked refresh
  let clipMaking = false;

  const pad6 = (n) => String(n).padStart(6, '0');

  // Called at every frame: the page changes only what differs.
  function drawClipButtons(percent = null) {
    const set = (element, key, value) => {
      if (element[key] !== value) element[key] = value;
    };
    const label = (element, text) => {
      set(element, 'title', text);
      if (element.getAttribute('aria-label') !== text) element.setAttribute('aria-label', text);
    };
    set(clipButton, 'disabled', clipMaking || !host || host.refresh() < 0 || (clipStart === null && !marks.length));
    set(clipMarkButton, 'disabled', clipMaking || !host || host.refresh() < 0);
    if (clipMarkButton.classList.contains('marked') !== (clipStart !== null)) clipMarkButton.classList.toggle('marked');
    if (clipButton.classList.contains('making') !== clipMaking) clipButton.classList.toggle('making');
    if (percent !== null) clipButton.style.setProperty('--made', `${percent}%`);
    label(clipMarkButton, clipStart === null
      ? 'Mark where a clip starts (F9)'
      : `Mark where the clip from ${DadadoLinks.clock(clipStart)} ends, and save it (F9)`);
    if (clipMaking) label(clipButton, `Making the clip… ${percent ?? 0} %`);
    else label(clipButton, clipStart === null
      ? 'Save a clip: this scene as a GIF'
      : `Save a clip: from ${DadadoLinks.clock(clipStart)} to here as a GIF`);
  }

  // Makes the clip `args` name and hands it over as a download of `name`;
  // `last` is its last refresh, for the progress.
  async function saveClip(args, name, last) {
    clipMaking = true;
    const progress = (refresh) => {
      const percent = Math.min(99, Math.floor((100 * refresh) / Math.max(1, last)));
      drawClipButtons(percent);
      say(`making the clip ${name}… ${percent} %`, 3000);
    };
    progress(0);
    try {
      const gif = await host.makeClip(args, progress);
      const url = URL.createObjectURL(gif);
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      say(`clip saved: ${name} (${(gif.size / 1e6).toFixed(1)} MB)`, 5000);
    } catch (e) {
      console.warn('dadado: the clip could not be made:', e);
      say(`the clip could not be made: ${e.message || e}`, 8000);
    } finally {
      clipMaking = false;
      drawClipButtons();
    }
  }

  // The stretch from the mark to the refresh on screen (in either order).
  function saveMarkedClip() {
    const now = Math.max(0, host.refresh());
    const first = Math.min(clipStart, now);
    const last = Math.max(clipStart, now);
    clipStart = null;
    saveClip(['--from', DadadoLinks.timeOf(first), '--to', DadadoLinks.timeOf(last)],
      `dadado-${pad6(first)}-${pad6(last)}.gif`, last);
  }

  function saveSceneClip() {
    const at = sceneAt(Math.max(0, host.refresh()));
    if (at < 0) return;
    const next = at + 1 < marks.length ? marks[at + 1] : null;
    const first = marks[at].refresh;
    const last = (next ? next.refresh : length) - 1;
    saveClip(['--from', marks[at].name, ...(next ? ['--to', next.name] : [])],
      `dadado-${pad6(first)}-${pad6(Math.max(first, last))}.gif`, last);
  }

  function markClip() {
    if (clipMarkButton.disabled) return;
    if (clipStart === null) {
      clipStart = Math.max(0, host.refresh());
      say(`clip from ${DadadoLinks.clock(clipStart)}: mark its end (F9), or Save a clip`, 4000);
      drawClipButtons();
      return;
    }
    saveMarkedClip();
  }

  clipButton.addEventListener('click', () => {
    if (clipButton.disabled) return;
    if (clipStart !== null) saveMarkedClip();
    else saveSceneClip();
  });
  clipMarkButton.addEventListener('click', markClip);

  // Any move over the player, a tap or a key in the bar shows the bar.
  player.addEventListener('pointermove', (e) => {
    if (e.pointerType !== 'touch') show();
  });
  player.addEventListener('pointerdown', show);
  bar.addEventListener('focusin', show);
  document.addEventListener('fullscreenchange', layout);
  shortLandscape.addEventListener('change', layout);

  // ---- what the bar says --------------------------------------------------------

  const statusWords = {
    idle: 'ready',
    seeking: 'going there…',
    playing: 'playing',
    paused: 'paused',
    ended: 'ended',
  };

  // Brings the bar in line with the show; cheap when nothing changed, so the
  // page calls it every animation frame.
  function update(force = false) {
    if (!host) return;
    const state = host.state();
    const refresh = host.refresh();
    const text = host.statusText() || statusWords[state];
    if (!statusTimer && status.textContent !== text) status.textContent = text;
    if (!force && refresh === shownRefresh && state === shownState) return;
    if (state !== shownState || force) {
      playButton.disabled = state === 'idle' || state === 'ended';
      // Only a show that plays (or is on its way) can be paused: otherwise the
      // button offers to play.
      const offersPlay = state !== 'playing' && state !== 'seeking';
      playButton.classList.toggle('paused', offersPlay);
      playButton.setAttribute('aria-label', offersPlay ? 'Play' : 'Pause');
      playButton.title = offersPlay ? 'Play (Pause key)' : 'Pause (Pause key)';
      pauseMark.hidden = state !== 'paused';
      player.classList.toggle('idle', state === 'idle');
      endButton.disabled = state !== 'playing' && state !== 'paused';
      if (state !== shownState) show();
    }
    shownState = state;
    shownRefresh = refresh;
    linkButton.disabled = refresh < 0;
    if (!clipMaking) drawClipButtons();
    if (dragging) return;
    if (state !== 'seeking') pendingTarget = null;
    const at = Math.max(0, refresh);
    // The thumb moves once it would move by a pixel: a value set at every
    // refresh costs the browser a layout and a paint of the bar every frame.
    if (pendingTarget === null && (force || Math.abs(at - Number(seek.value)) * seek.clientWidth >= length))
      seek.value = String(at);
    const scene = sceneAt(at);
    const time = `${DadadoLinks.clock(at)} / ${DadadoLinks.clock(length)}`;
    if (timeText.textContent !== time) {
      timeText.textContent = time;
      seek.setAttribute('aria-valuetext', `${DadadoLinks.clock(at)}${scene >= 0 ? `, ${marks[scene].name}` : ''}`);
    }
    if (scene >= 0 && document.activeElement !== sceneSelect && sceneSelect.value !== String(scene))
      sceneSelect.value = String(scene);
  }

  function attach(page) {
    host = page;
    applyVolume();
    layout();
    update(true);
  }

  return { attach, update, show, shown, setScenes, outputFor, setVolume, toggleMute, say, overlaid, gainValue, markClip };
})();
