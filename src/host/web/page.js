// The page around the show: the stage (canvas or text panel), the start
// screen, keys, dropped files, the sound output and the clock. The controls
// bar is controls.js, the page's address links.js. The show itself is the C++
// program (dadado.js + dadado.wasm); it calls the host below through
// web_host.js and seek_host.js.
'use strict';

(() => {
  // Mode 13h refreshes at 125875/1796 Hz (70.086).
  const REFRESH_MS = (1796 * 1000) / 125875;
  const RATE = 48000;
  // Sound queued ahead of the worklet: about 50 ms is kept, more than 200 ms
  // is dropped rather than played ever later.
  const QUEUE_TARGET = 2400;
  const QUEUE_LIMIT = 9600;
  // The picture follows the sound by at most 0.1% in rate, as in the window.
  const FOLLOW_GAIN = 0.02;
  const MAX_NUDGE_MS = REFRESH_MS / 1000;
  // A page that fell far behind (a background tab) counts anew.
  const RESYNC_MS = 500;
  const KEEP_STEPS = 4096;

  const wanted = DadadoLinks.read(location.search);
  const autostart = wanted.autostart;
  // ?hold=N stops the clock at refresh N until a key arrives (for tests and
  // for looking at one frame).
  const holdAt = wanted.hold;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('picture');
  const panel = document.getElementById('console');
  const player = document.getElementById('player');
  const intro = document.getElementById('intro');
  const startButton = document.getElementById('start');
  const hint = document.getElementById('drop-hint');
  const lengthText = document.getElementById('length');
  const againButton = document.getElementById('again');
  const linkStart = document.getElementById('link-start');
  // What the bar's status line says besides the show's state.
  let message = 'loading…';

  // The files the show reads from its current folder: the site's defaults
  // until the user drops their own.
  const files = new Map();
  const defaultsLoaded = Promise.all(
    ['dadado', 'module.xm'].map((name) =>
      fetch(name)
        .then((r) => (r.ok ? r.arrayBuffer() : null))
        .catch(() => null)
        .then((buffer) => {
          if (buffer && !files.has(name)) files.set(name, new Uint8Array(buffer));
        }),
    ),
  );

  function median(values) {
    if (!values.length) return null;
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[sorted.length >> 1];
  }

  // The test hook: read-only views of the running show.
  const steps = [];
  const draws = [];
  let current = null;
  const hook = {
    refresh: -1,
    ended: false,
    // performance.now() when the title's first frame was handed over.
    firstFrameMs: null,
    audio: 'none',
    // FNV-1a (64 bits) of the screen, then the DAC, as the frame log writes it.
    frameHash() {
      return current ? current.frameHash() : null;
    },
    consoleText() {
      return panel.textContent;
    },
    // Sound frames queued ahead of the output now, and frames of silence the
    // output had to play since the sound started.
    audioQueued() {
      return current && current.sounding ? Math.round(current.queued()) : null;
    },
    audioStarved() {
      return current ? current.starved : null;
    },
    // Milliseconds the show computed per refresh, most recent last.
    stepTimes() {
      return steps.slice();
    },
    medianStepMs() {
      return median(steps);
    },
    // Milliseconds the page took to draw a frame onto the canvas (once per
    // animation frame of the browser, not per refresh).
    medianDrawMs() {
      return median(draws);
    },
    // 'idle', 'seeking', 'playing', 'paused' or 'ended'.
    state() {
      return playerState();
    },
    // The last seek: the refresh it went to and the milliseconds from the
    // request to that refresh's frame.
    lastSeek: null,
    // The first samples of the last seek's show (interleaved stereo).
    seekAudio: null,
    // The scenes of the files loaded, as the survey found them: [{ name,
    // refresh }], and the show's length in refreshes; null until it is done.
    survey: null,
    controlsShown() {
      return DadadoControls.shown();
    },
  };
  Object.defineProperty(window, 'dadado', { value: hook, writable: false });

  // ---- the picture --------------------------------------------------------

  const source = document.createElement('canvas');
  source.width = 320;
  source.height = 200;
  const sourceContext = source.getContext('2d');
  const image = sourceContext.createImageData(320, 200);
  const pixels = new Uint32Array(image.data.buffer);
  const prescaled = document.createElement('canvas');
  const prescaledContext = prescaled.getContext('2d');
  const view = canvas.getContext('2d');
  const colours = new Uint32Array(256);
  const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

  function dacTo8(v) {
    return Math.floor(((v & 63) * 255 + 31) / 63);
  }

  // Sharp as in the window: nearest-neighbour to a whole multiple of 320x200,
  // then smoothed to the size on the screen.
  function fitCanvas() {
    const rect = stage.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    const width = Math.max(8, Math.round(rect.width * scale));
    const height = Math.max(6, Math.round(rect.height * scale));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const fx = Math.max(1, Math.floor(width / 320));
    const fy = Math.max(1, Math.floor(height / 200));
    if (prescaled.width !== 320 * fx || prescaled.height !== 200 * fy) {
      prescaled.width = 320 * fx;
      prescaled.height = 200 * fy;
    }
    fitPanel(rect);
  }

  // The text panel holds 80 columns and 25 rows, scaled to the stage, while
  // that keeps the letters readable; on a narrower stage (a phone upright)
  // the letters keep a readable size and the lines wrap.
  const READABLE_PX = 11;
  function fitPanel(rect) {
    const fontPx = rect.height / 25;
    const scaled = Math.min(fontPx / 1.2, rect.width / 80 / 0.6);
    const narrow = scaled < READABLE_PX;
    panel.classList.toggle('narrow', narrow);
    panel.style.fontSize = `${narrow ? READABLE_PX : scaled}px`;
    panel.style.lineHeight = narrow ? '1.3' : `${fontPx}px`;
    stage.classList.toggle('tall', narrow && !panel.hidden);
  }

  function draw(heap, screen, dac) {
    for (let i = 0; i < 256; ++i) {
      const r = dacTo8(heap[dac + i * 3]);
      const g = dacTo8(heap[dac + i * 3 + 1]);
      const b = dacTo8(heap[dac + i * 3 + 2]);
      colours[i] = littleEndian
        ? (0xff000000 | (b << 16) | (g << 8) | r) >>> 0
        : ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
    }
    for (let i = 0; i < 64000; ++i) pixels[i] = colours[heap[screen + i]];
    sourceContext.putImageData(image, 0, 0);
    prescaledContext.imageSmoothingEnabled = false;
    prescaledContext.drawImage(source, 0, 0, prescaled.width, prescaled.height);
    view.imageSmoothingEnabled = true;
    view.imageSmoothingQuality = 'low';
    view.drawImage(prescaled, 0, 0, canvas.width, canvas.height);
  }

  // ---- text mode ------------------------------------------------------------

  const decoder = new TextDecoder('utf-8');
  let consoleText = '';
  function consoleWrite(bytes) {
    consoleText += decoder.decode(bytes, { stream: true });
    // The screen holds the last 25 lines, as a console scrolls.
    const lines = consoleText.split('\n');
    if (lines.length > 25) consoleText = lines.slice(lines.length - 25).join('\n');
    panel.textContent = consoleText;
  }
  function consoleClear() {
    consoleText = '';
    panel.textContent = '';
  }

  // ---- sound --------------------------------------------------------------

  let audioContext = null;
  let audioNode = null;
  let audioReady = null;

  function openAudio() {
    if (audioReady) return audioReady;
    audioReady = (async () => {
      try {
        audioContext = new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' });
        // The show mixes at 48 kHz; a browser that will not resample to that
        // plays no sound rather than the wrong pitch.
        if (audioContext.sampleRate !== RATE) throw new Error(`output at ${audioContext.sampleRate} Hz`);
        await audioContext.audioWorklet.addModule('audio-worklet.js');
        audioNode = new AudioWorkletNode(audioContext, 'dadado-output', {
          numberOfInputs: 0,
          numberOfOutputs: 1,
          outputChannelCount: [2],
        });
        audioNode.connect(DadadoControls.outputFor(audioContext));
        if (audioContext.state !== 'running') audioContext.resume().catch(() => {});
      } catch (e) {
        console.warn('dadado: no sound:', e);
        if (audioContext) audioContext.close().catch(() => {});
        audioContext = null;
        audioNode = null;
      }
    })();
    return audioReady;
  }

  // ---- one run of the program ------------------------------------------------

  class Show {
    constructor() {
      this.heap = null;
      this.screen = 0;
      this.dac = 0;
      this.dirty = false;
      this.graphics = false;
      this.keys = [];
      this.stopped = false;
      this.held = null;
      this.resumedAt = null;
      this.origin = null;
      this.paused = false;
      // A show started at a point runs there with no output first.
      this.seekTarget = null;
      this.seekBegan = null;
      // Sound bookkeeping: frames sent, frames the worklet reported played and
      // when, and the filtered distance of the queue from its target.
      this.sent = 0;
      this.played = 0;
      this.playedAt = 0;
      this.sounding = false;
      this.queueError = 0;
      this.starved = 0;
      this.onPlayed = (e) => {
        this.played = e.data.played;
        this.starved = e.data.starved;
        this.playedAt = e.data.time;
      };
      if (audioNode) audioNode.port.onmessage = this.onPlayed;
    }

    mode(m) {
      this.graphics = m === 0x13;
      // Setting a mode clears the screen.
      if (!this.graphics) consoleClear();
      // On the way to a point the stage keeps what it showed.
      if (this.seekTarget === null) showMode(this.graphics);
    }

    present(heap, screen, dac, refresh) {
      this.heap = heap;
      this.screen = screen;
      this.dac = dac;
      this.dirty = true;
      hook.refresh = refresh;
      if (refresh === 0 && hook.firstFrameMs === null) hook.firstFrameMs = performance.now();
      if (this.seekTarget !== null) {
        hook.lastSeek = { refresh, ms: performance.now() - this.seekBegan };
        this.seekTarget = null;
        message = null;
        showMode(this.graphics);
      }
    }

    // On the way to a point: the page has a turn now and then.
    seeking(refresh, wakeUp) {
      if (this.stopped) return;
      if (this.seekTarget) message = `going to ${DadadoLinks.clock(this.seekTarget)}… ${Math.floor((100 * refresh) / this.seekTarget)}%`;
      yieldNow(() => {
        if (this.stopped) return;
        try {
          wakeUp();
        } catch (e) {
          if (!(e && e.name === 'ExitStatus')) throw e;
        }
      });
    }

    wait(refresh, wakeUp) {
      const now = performance.now();
      if (this.resumedAt !== null) {
        steps.push(now - this.resumedAt);
        if (steps.length > KEEP_STEPS) steps.splice(0, steps.length - KEEP_STEPS);
      }
      if (this.stopped) return; // a discarded run is never woken again
      const resume = () => {
        if (this.stopped) return;
        this.resumedAt = performance.now();
        try {
          wakeUp();
        } catch (e) {
          // The program's exit() leaves by throwing; onExit has seen it.
          if (!(e && e.name === 'ExitStatus')) throw e;
        }
      };
      if (refresh === holdAt || this.paused) {
        this.held = resume;
        this.origin = null;
        // Paused, the sound stops with the picture, where it is.
        if (this.paused && audioContext && audioContext.state === 'running') audioContext.suspend().catch(() => {});
        return;
      }
      if (this.origin === null) this.origin = now - refresh * REFRESH_MS;
      let due = this.origin + refresh * REFRESH_MS;
      if (now - due > RESYNC_MS) {
        this.origin += now - due;
        due = now;
      }
      const delay = due - now;
      if (delay > 1) setTimeout(resume, delay);
      else yieldNow(resume);
    }

    audioState() {
      if (!audioContext || !audioNode) return 'none';
      return audioContext.state === 'running' ? 'running' : 'blocked';
    }

    audio(samples) {
      // A seek's first samples, for the test: the sound from the very sample.
      if (this.seekBegan !== null && !this.heard) hook.seekAudio = Array.from(samples);
      this.heard = true;
      hook.audio = this.audioState();
      if (hook.audio !== 'running') {
        this.sounding = false;
        return;
      }
      const frames = samples.length >> 1;
      if (!this.sounding) {
        // Sound starts (or starts again): fill the queue to its level at
        // once, so the clock need not move to make room.
        audioNode.port.postMessage('stop');
        this.sent = 0;
        this.played = 0;
        this.playedAt = audioContext.currentTime;
        this.queueError = 0;
        const lead = new Float32Array(QUEUE_TARGET * 2);
        audioNode.port.postMessage(lead, [lead.buffer]);
        this.sent = QUEUE_TARGET;
        this.sounding = true;
      }
      const queued = this.queued();
      if (queued < QUEUE_LIMIT) {
        const chunk = new Float32Array(samples.length);
        for (let i = 0; i < samples.length; ++i) chunk[i] = samples[i] / 32768;
        audioNode.port.postMessage(chunk, [chunk.buffer]);
        this.sent += frames;
      }
      // The queue fills at the show's rate and drains at the sound card's: a
      // queue above its target moves the deadlines later, below it earlier.
      this.queueError += 0.1 * (this.queued() - QUEUE_TARGET - this.queueError);
      let nudge = (FOLLOW_GAIN * this.queueError * 1000) / RATE;
      nudge = Math.max(-MAX_NUDGE_MS, Math.min(MAX_NUDGE_MS, nudge));
      if (this.origin !== null) this.origin += nudge;
    }

    // Frames sent but not yet played, by the worklet's last report and the
    // audio clock since.
    queued() {
      const since = Math.max(0, audioContext.currentTime - this.playedAt) * RATE;
      const played = Math.min(this.sent, this.played + since);
      return this.sent - played;
    }

    nextKey() {
      return this.keys.length ? this.keys.shift() : -1;
    }

    key(code) {
      this.keys.push(code);
      this.release();
    }

    release() {
      if (this.held) {
        const resume = this.held;
        this.held = null;
        resume();
      }
    }

    // Takes effect at the next refresh: its frame stays on the screen.
    pause() {
      this.paused = true;
    }

    // Sound first, so that the next refresh's samples find it running.
    async play() {
      this.paused = false;
      if (audioContext && audioContext.state === 'suspended') await audioContext.resume().catch(() => {});
      if (!this.paused) this.release();
    }

    // The program is done with the PC: the closing text is on the panel.
    finish() {
      if (audioNode) audioNode.port.postMessage('stop');
      this.sounding = false;
      ended(this);
    }

    stop() {
      this.stopped = true;
      if (audioNode) audioNode.port.postMessage('stop');
      this.sounding = false;
    }

    frameHash() {
      if (!this.heap) return null;
      // 64-bit FNV-1a in two 32-bit halves: h = (h ^ byte) * 0x100000001b3.
      let lo = 0x84222325;
      let hi = 0xcbf29ce4;
      const step = (byte) => {
        lo = (lo ^ byte) >>> 0;
        // 0x100000001b3 = 2^40 + 0x1b3; every partial product stays below 2^53.
        const p = lo * 0x1b3;
        hi = (hi * 0x1b3 + Math.floor(p / 4294967296) + (lo << 8)) >>> 0;
        lo = p >>> 0;
      };
      for (let i = 0; i < 64000; ++i) step(this.heap[this.screen + i]);
      for (let i = 0; i < 768; ++i) step(this.heap[this.dac + i]);
      return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
    }
  }

  // A zero-delay yield that browsers do not clamp as they clamp setTimeout.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  function yieldNow(fn) {
    waiting.push(fn);
    channel.port2.postMessage(0);
  }

  function frame() {
    if (current && current.dirty && current.graphics && current.heap) {
      current.dirty = false;
      const begin = performance.now();
      draw(current.heap, current.screen, current.dac);
      draws.push(performance.now() - begin);
      if (draws.length > KEEP_STEPS) draws.splice(0, draws.length - KEEP_STEPS);
    }
    DadadoControls.update();
    requestAnimationFrame(frame);
  }

  // One instance of the program runs one show. The first is made while the
  // page loads, so that a click starts at once.
  function prepare() {
    const holder = { show: null, lastError: '' };
    let errorLine = '';
    const instance = createDadado({
      instantiateWasm,
      print: () => {},
      printErr: (text) => console.warn(text),
      preRun: [
        (m) => {
          m.FS.init(
            () => null,
            (byte) => byte !== null && consoleWrite(new Uint8Array([byte])),
            (byte) => {
              if (byte === null || byte === 10) {
                if (errorLine) console.warn(errorLine);
                if (errorLine.startsWith('dadado: ')) holder.lastError = errorLine;
                errorLine = '';
              } else {
                errorLine += String.fromCharCode(byte);
              }
            },
          );
        },
      ],
      // The end of main, and the sound system's error routine.
      onExit: (code) => {
        if (audioNode) audioNode.port.postMessage('stop');
        // The program's word on what went wrong: a link's time or scene that
        // is not in the show, or past its end, a file it cannot use.
        if (code !== 0 && holder.lastError) message = holder.lastError.replace(/^dadado: /, '');
        if (holder.show) ended(holder.show);
      },
    });
    return { holder, instance };
  }

  // The program is compiled once; every run is a new instance of it, which
  // shares the compiled (and by then optimised) code.
  const compiled = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch('dadado.wasm'))
    : fetch('dadado.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
  function instantiateWasm(imports, receive) {
    compiled
      .then((m) => WebAssembly.instantiate(m, imports).then((instance) => receive(instance, m)))
      .catch((e) => {
        console.error('dadado: cannot load the program:', e);
        message = 'the program could not be loaded';
      });
    return {};
  }
  let prepared = prepare();

  function showMode(graphics) {
    canvas.hidden = !graphics;
    panel.hidden = graphics;
    const wasTall = stage.classList.contains('tall');
    if (stage.classList.toggle('tall', !graphics && panel.classList.contains('narrow')) !== wasTall) fitCanvas();
  }

  // Builds the program, gives it the files, and runs it: from the start, or,
  // with `args`, from where they say (links.js, or --from-refresh N).
  async function start(args = [], { paused = false } = {}) {
    const seeking = args.length > 0;
    const keepPicture = seeking && current && !hook.ended && !canvas.hidden;
    if (current) current.stop();
    intro.hidden = true;
    againButton.hidden = true;
    hook.ended = false;
    hook.refresh = -1;
    hook.firstFrameMs = null;
    steps.length = 0;
    consoleClear();
    if (!keepPicture) showMode(false);
    message = seeking ? 'going there…' : 'starting…';
    const show = new Show();
    show.paused = paused;
    if (seeking) {
      show.seekTarget = args[0] === '--from-refresh' ? Number(args[1]) : 0;
      show.seekBegan = performance.now();
    }
    current = show;
    await Promise.all([defaultsLoaded, openAudio()]);
    survey();
    if (audioNode) audioNode.port.onmessage = show.onPlayed;
    if (show.stopped) return;
    fitCanvas();
    const run = prepared || prepare();
    prepared = null;
    run.holder.show = show;
    const module = await run.instance;
    module.dadadoHost = show;
    if (show.stopped) return;
    module.FS.chdir('/home/web_user');
    for (const [name, data] of files) module.FS.writeFile(name, data);
    if (!seeking) message = null;
    args = args.concat(knownLevel());
    // The program returns from main through the end of the show; with the
    // stack unwound at every wait, callMain comes back at the first one.
    try {
      module.callMain(args);
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) {
        console.error(e);
        message = 'stopped by an error';
      }
    }
    // The next run's instance, made while this one plays.
    if (!prepared) setTimeout(() => {
      if (!prepared) prepared = prepare();
    }, 1000);
  }

  function ended(show) {
    if (show !== current || hook.ended) return;
    hook.ended = true;
    show.seekTarget = null;
    showMode(false);
    againButton.hidden = false;
  }

  // The music's level, as the survey measured it for these very files: the
  // run need not play the whole song through to measure it again.
  let levelOf = null; // { set: the files surveyed, level }
  function knownLevel() {
    if (!levelOf || !(levelOf.level > 0)) return [];
    const set = [...files.entries()];
    const same = levelOf.set.length === set.length && levelOf.set.every(([n, b], i) => set[i][0] === n && set[i][1] === b);
    return same ? ['--level', String(levelOf.level)] : [];
  }

  function playerState() {
    if (!current) return 'idle';
    if (hook.ended) return 'ended';
    if (current.seekTarget !== null) return 'seeking';
    return current.paused ? 'paused' : 'playing';
  }

  // ---- the user's side --------------------------------------------------------

  // Touch screens with no mouse: nothing to drop files with, and a tap on the
  // picture is for the controls.
  const touchOnly = !window.matchMedia('(any-pointer: fine)').matches && navigator.maxTouchPoints > 0;

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    player
      .requestFullscreen({ navigationUI: 'hide' })
      .then(() => {
        // A phone turns to landscape for it, where the browser lets a page ask.
        if (touchOnly && screen.orientation && screen.orientation.lock)
          screen.orientation.lock('landscape').catch(() => {});
      })
      .catch(() => {});
  }

  const playerApi = {
    refresh() {
      if (current && current.seekTarget) return current.seekTarget;
      return hook.refresh;
    },
    state: playerState,
    statusText() {
      return message;
    },
    togglePause() {
      if (!current || hook.ended || current.stopped) return;
      if (current.paused) current.play();
      else current.pause();
      DadadoControls.update(true);
    },
    // Refresh n, exactly: the show starts again and runs there with no
    // output, then plays on from it (or stays paused there).
    seek(refresh) {
      const paused = !!current && !hook.ended && current.paused;
      start(['--from-refresh', String(Math.max(0, Math.floor(refresh)))], { paused });
    },
    // What a key does.
    end() {
      if (current && !current.stopped && !hook.ended) current.key(27);
    },
    toggleFullscreen,
  };

  const modifiers = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock', 'ScrollLock', 'OS']);
  // ASCII as the DOS console gives it; other keys come as the zero that
  // starts an extended key.
  function dosKey(e) {
    const named = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
    if (e.key in named) return named[e.key];
    if (e.key.length === 1) {
      const c = e.key.charCodeAt(0);
      if (c < 128) return e.ctrlKey && c >= 64 ? c & 31 : c;
    }
    return 0;
  }

  // Keys the original never saw, as in the window: Pause and the media keys
  // are the player's, the browser's own shortcuts the browser's. Tab moves to
  // the controls.
  function browserKey(e) {
    return (
      e.ctrlKey || e.metaKey || e.altKey || e.key === 'Tab' || /^F\d+$/.test(e.key) ||
      /^(Browser|Launch|Media|Audio|Brightness)/.test(e.key) ||
      ['ContextMenu', 'PrintScreen', 'Help', 'Power', 'Sleep', 'WakeUp', 'Eject', 'LogOff'].includes(e.key)
    );
  }
  // Keys a control in the bar answers to itself.
  const controlKeys = new Set([' ', 'Enter', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

  window.addEventListener('keydown', (e) => {
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.repeat || modifiers.has(e.key)) return;
    const running = current && !current.stopped && !hook.ended;
    if (e.key === 'Pause' || e.key === 'MediaPlayPause' || e.key === 'MediaPlay' || e.key === 'MediaPause') {
      e.preventDefault();
      const paused = running && current.paused;
      const toggles = e.key === 'Pause' || e.key === 'MediaPlayPause';
      if (toggles || (e.key === 'MediaPlay' && paused) || (e.key === 'MediaPause' && !paused)) playerApi.togglePause();
      return;
    }
    if (e.key === 'AudioVolumeUp' || e.key === 'AudioVolumeDown') {
      e.preventDefault();
      DadadoControls.setVolume(Number(document.getElementById('volume').value) / 100 + (e.key === 'AudioVolumeUp' ? 0.1 : -0.1));
      return;
    }
    if (e.key === 'AudioVolumeMute') {
      e.preventDefault();
      DadadoControls.toggleMute();
      return;
    }
    if (browserKey(e)) return;
    if (e.target instanceof Element && e.target.closest('#bar') && controlKeys.has(e.key)) return;
    if (running) {
      e.preventDefault();
      current.key(dosKey(e));
    } else if (!current && !(e.target instanceof Element && e.target.closest('#bar'))) {
      e.preventDefault();
      start(DadadoLinks.programArgs(wanted));
    }
  });

  // A click on the picture is a key; a tap shows the controls.
  let lastPointer = 'mouse';
  stage.addEventListener('pointerdown', (e) => {
    lastPointer = e.pointerType;
  });
  canvas.addEventListener('click', () => {
    if (lastPointer === 'touch' || lastPointer === 'pen') {
      DadadoControls.show();
      return;
    }
    if (current && !hook.ended) current.key(27);
  });
  panel.addEventListener('click', () => {
    if (lastPointer === 'touch' || lastPointer === 'pen') DadadoControls.show();
  });
  startButton.addEventListener('click', (e) => {
    e.stopPropagation();
    start(DadadoLinks.programArgs(wanted));
  });
  againButton.addEventListener('click', (e) => {
    e.stopPropagation();
    start();
  });
  // Before the first show, a click anywhere on the stage starts it too.
  stage.addEventListener('click', (e) => {
    if (!current && !(e.target instanceof Element && e.target.closest('a, button, input, select'))) start(DadadoLinks.programArgs(wanted));
  });
  // Sound the browser held back starts with the first gesture it accepts
  // (a key or a click on the picture also ends the show, as it should), but
  // not while the show is paused.
  document.addEventListener('pointerdown', () => {
    if (audioContext && audioContext.state === 'suspended' && !(current && current.paused))
      audioContext.resume().catch(() => {});
  });
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);

  // Dropped files replace the archive or the module by what they are: an XM
  // module starts with its own signature, anything else is taken as the
  // archive. The show then starts anew with them.
  const xmSignature = 'Extended Module: ';
  function isModule(bytes) {
    if (bytes.length < xmSignature.length) return false;
    for (let i = 0; i < xmSignature.length; ++i) if (bytes[i] !== xmSignature.charCodeAt(i)) return false;
    return true;
  }
  stage.addEventListener('dragover', (e) => {
    e.preventDefault();
    stage.classList.add('dropping');
  });
  stage.addEventListener('dragleave', () => stage.classList.remove('dropping'));
  stage.addEventListener('drop', async (e) => {
    e.preventDefault();
    stage.classList.remove('dropping');
    const dropped = [...(e.dataTransfer ? e.dataTransfer.files : [])];
    if (!dropped.length) return;
    const names = [];
    for (const file of dropped.slice(0, 2)) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const name = isModule(bytes) ? 'module.xm' : 'dadado';
      files.set(name, bytes);
      names.push(`${file.name} as ${name}`);
    }
    console.info(`dadado: playing ${names.join(', ')}`);
    start();
  });

  // ---- the start screen, the scenes, the site ---------------------------------------

  if (touchOnly) {
    hint.hidden = true;
    document.getElementById('ends-pointer').hidden = true;
    document.getElementById('ends-touch').hidden = false;
  }
  if (wanted.t || wanted.scene)
    linkStart.textContent = wanted.t ? `; this link starts at ${wanted.t}` : `; this link starts at the ${wanted.scene}`;

  // Where the scenes of the files now loaded start, and how long the show is:
  // the program runs through them once with no output, in a worker beside
  // the page. Each new set of files gets a survey of its own.
  let surveyed = null;
  let surveyWorker = null;
  function survey() {
    const set = [...files.entries()];
    if (surveyed && surveyed.length === set.length && surveyed.every(([n, b], i) => set[i][0] === n && set[i][1] === b)) return;
    surveyed = set;
    hook.survey = null;
    if (surveyWorker) surveyWorker.terminate();
    const worker = new Worker('survey-worker.js');
    surveyWorker = worker;
    worker.onmessage = (e) => {
      if (worker !== surveyWorker) return;
      worker.terminate();
      surveyWorker = null;
      if (e.data.error) {
        console.warn('dadado: the scenes could not be found:', e.data.error);
        return;
      }
      hook.survey = { scenes: e.data.scenes, refreshes: e.data.refreshes, level: e.data.level };
      levelOf = { set, level: e.data.level };
      DadadoControls.setScenes(e.data.scenes, e.data.refreshes);
      if (e.data.refreshes > 0) lengthText.textContent = DadadoLinks.clock(e.data.refreshes);
    };
    compiled.then((module) => worker.postMessage({ module, files: set.map(([name, bytes]) => [name, bytes.slice()]) }));
  }

  // The site kept for offline play (sw.js). A new build waits until no page
  // plays the old one, or takes over at once from a page still on its start
  // screen, which then loads anew.
  function keepOffline() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    let controlled = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (controlled && playerState() === 'idle') location.reload();
      controlled = true;
    });
    navigator.serviceWorker
      .register('sw.js')
      .then((registration) => {
        const offer = () => {
          if (registration.waiting && playerState() === 'idle') registration.waiting.postMessage('take-over');
        };
        registration.addEventListener('updatefound', () => {
          const installing = registration.installing;
          if (installing) installing.addEventListener('statechange', () => installing.state === 'installed' && offer());
        });
        offer();
      })
      .catch((e) => console.warn('dadado: no offline copy:', e));
  }

  DadadoControls.attach(playerApi);
  fitCanvas();
  requestAnimationFrame(frame);
  defaultsLoaded.then(() => {
    if (!current) message = null;
    DadadoControls.update(true);
    survey();
  });
  keepOffline();
  if (autostart) start(DadadoLinks.programArgs(wanted));
})();
