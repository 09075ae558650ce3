// The page around the show: the stage (canvas or text panel), the start and
// fullscreen buttons, keys, dropped files, the sound output and the clock.
// The show itself is the C++ program (dadado.js + dadado.wasm); it calls the
// host below through web_host.js.
'use strict';

(() => {
  // Mode 13h refreshes at 125875/1796 Hz (70.086).
  const REFRESH_MS = (1796 * 1000) / 125875;
  const RATE = 48000;
  // Sound queued ahead of the worklet: about 50 ms is kept, more than 200 ms
  // is dropped rather than played ever later.
  const QUEUE_TARGET = 2400;
  const QUEUE_LIMIT = 9600;
  // Samples go to the worklet about every other refresh: a message costs the
  // page more than the samples in it.
  const BATCH_FRAMES = 1024;
  // The picture follows the sound by at most 0.1% in rate, as in the window.
  const FOLLOW_GAIN = 0.02;
  const MAX_NUDGE_MS = REFRESH_MS / 1000;
  // A page that fell far behind (a background tab) counts anew.
  const RESYNC_MS = 500;
  const KEEP_STEPS = 4096;

  const params = new URLSearchParams(location.search);
  const autostart = params.has('autostart');
  // ?hold=N stops the clock at refresh N until a key arrives (for tests and
  // for looking at one frame).
  const holdAt = params.has('hold') ? Number(params.get('hold')) : -1;
  // ?test-audio-rate=R opens the sound output at R Hz, as a browser that will
  // not run it at the show's rate would (for tests).
  const outputRate = params.has('test-audio-rate') ? Number(params.get('test-audio-rate')) : RATE;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('picture');
  const panel = document.getElementById('console');
  const startButton = document.getElementById('start');
  const hint = document.getElementById('drop-hint');
  const status = document.getElementById('status');
  const fullscreenButton = document.getElementById('fullscreen');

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
  // Milliseconds spent since the show started: in the program between two
  // waits (the hand-offs of the picture and the sound included), in the sound
  // hand-off alone, in taking the picture (within the program's time), and in
  // painting it onto the canvas (in the browser's frames).
  const spent = { refreshes: 0, step: 0, audio: 0, take: 0, draw: 0, draws: 0 };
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
    // The output's sample rate, the show's frames the worklet has received
    // since the sound started, and the loudest sample of each channel in its
    // last report.
    audioRate() {
      return audioContext ? audioContext.sampleRate : null;
    },
    audioReceived() {
      return current ? current.received : null;
    },
    audioPeak() {
      return current ? current.peak.slice() : null;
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
    spent() {
      return { ...spent };
    },
    // The size of the running program's memory, in bytes.
    heapBytes() {
      return current && current.heap ? current.heap.buffer.byteLength : null;
    },
    // The canvas's own pixels: { width, height, data } with data in base64.
    canvasPixels() {
      const { width, height, data } = picture.read();
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return { width, height, data: btoa(text) };
    },
  };
  Object.defineProperty(window, 'dadado', { value: hook, writable: false });

  // ---- the picture --------------------------------------------------------

  const picture = new DadadoPicture(canvas);

  // Sharp as in the window: nearest-neighbour to a whole multiple of 320x200,
  // then smoothed to the size on the screen.
  function fitCanvas() {
    const rect = stage.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    picture.fit(Math.round(rect.width * scale), Math.round(rect.height * scale));
    const fontPx = rect.height / 25;
    panel.style.fontSize = `${Math.min(fontPx / 1.2, rect.width / 80 / 0.6)}px`;
    panel.style.lineHeight = `${fontPx}px`;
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
        // The show mixes at 48 kHz. A browser that will not open its output
        // at that rate gets the output's own, and the worklet converts.
        try {
          audioContext = new AudioContext({ sampleRate: outputRate, latencyHint: 'interactive' });
        } catch (e) {
          audioContext = new AudioContext({ latencyHint: 'interactive' });
        }
        await audioContext.audioWorklet.addModule('audio-worklet.js');
        audioNode = new AudioWorkletNode(audioContext, 'dadado-output', {
          numberOfInputs: 0,
          numberOfOutputs: 1,
          outputChannelCount: [2],
          processorOptions: { sourceRate: RATE },
        });
        audioNode.connect(audioContext.destination);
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
      this.graphics = false;
      this.keys = [];
      this.stopped = false;
      this.held = null;
      this.resumedAt = null;
      this.origin = null;
      // Sound bookkeeping: frames sent, frames the worklet reported played and
      // when, and the filtered distance of the queue from its target.
      this.sent = 0;
      this.played = 0;
      this.playedAt = 0;
      this.sounding = false;
      this.queueError = 0;
      this.starved = 0;
      this.received = 0;
      this.peak = [0, 0];
      this.pending = new Int16Array(BATCH_FRAMES * 4);
      this.pendingFrames = 0;
      this.onPlayed = (e) => {
        this.played = e.data.played;
        this.starved = e.data.starved;
        this.playedAt = e.data.time;
        this.received = e.data.received;
        this.peak = e.data.peak;
      };
      if (audioNode) audioNode.port.onmessage = this.onPlayed;
    }

    mode(m) {
      this.graphics = m === 0x13;
      canvas.hidden = !this.graphics;
      panel.hidden = this.graphics;
      // Setting a mode clears the screen.
      if (!this.graphics) consoleClear();
    }

    present(heap, screen, dac, refresh) {
      this.heap = heap;
      this.screen = screen;
      this.dac = dac;
      const begin = performance.now();
      if (picture.take(heap, screen, dac)) requestFrame();
      spent.take += performance.now() - begin;
      hook.refresh = refresh;
      if (refresh === 0 && hook.firstFrameMs === null) hook.firstFrameMs = performance.now();
    }

    wait(refresh, wakeUp) {
      const now = performance.now();
      if (this.resumedAt !== null) {
        ++spent.refreshes;
        spent.step += now - this.resumedAt;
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
      if (refresh === holdAt) {
        this.held = resume;
        this.origin = null;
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
      const begin = performance.now();
      this.handOff(samples);
      spent.audio += performance.now() - begin;
    }

    handOff(samples) {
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
        audioNode.port.postMessage(new Int16Array(QUEUE_TARGET * 2));
        this.sent = QUEUE_TARGET;
        this.pendingFrames = 0;
        this.sounding = true;
      }
      const queued = this.queued();
      if (queued < QUEUE_LIMIT) {
        this.queueSamples(samples);
        this.sent += frames;
      }
      // The queue fills at the show's rate and drains at the sound card's: a
      // queue above its target moves the deadlines later, below it earlier.
      this.queueError += 0.1 * (this.queued() - QUEUE_TARGET - this.queueError);
      let nudge = (FOLLOW_GAIN * this.queueError * 1000) / RATE;
      nudge = Math.max(-MAX_NUDGE_MS, Math.min(MAX_NUDGE_MS, nudge));
      if (this.origin !== null) this.origin += nudge;
    }

    // Gathers the show's samples and posts them a batch at a time (counted as
    // sent from the moment they are gathered). A message copies its samples:
    // for a few kilobytes that costs a third of handing over the buffer.
    queueSamples(samples) {
      const pending = this.pending;
      if (this.pendingFrames * 2 + samples.length > pending.length) this.flush();
      if (samples.length > pending.length) {
        // A view of the program's memory would be sent whole: a copy of the
        // samples alone goes.
        audioNode.port.postMessage(samples.slice());
        return;
      }
      pending.set(samples, this.pendingFrames * 2);
      this.pendingFrames += samples.length >> 1;
      if (this.pendingFrames >= BATCH_FRAMES) this.flush();
    }

    flush() {
      if (!this.pendingFrames) return;
      audioNode.port.postMessage(this.pending.subarray(0, this.pendingFrames * 2));
      this.pendingFrames = 0;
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
      if (this.held) {
        const resume = this.held;
        this.held = null;
        resume();
      }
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

  // The browser draws a frame only when the show presented a changed one.
  let framePending = false;
  function requestFrame() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(frame);
  }

  function frame() {
    framePending = false;
    if (current && current.graphics) {
      const begin = performance.now();
      const drawn = picture.paint();
      const took = performance.now() - begin;
      spent.draw += took;
      if (drawn) ++spent.draws;
      draws.push(took);
      if (draws.length > KEEP_STEPS) draws.splice(0, draws.length - KEEP_STEPS);
    }
  }

  // One instance of the program runs one show. The first is made while the
  // page loads, so that a click starts at once.
  function prepare() {
    const holder = { show: null };
    let errorLine = '';
    const instance = createDadado({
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
                errorLine = '';
              } else {
                errorLine += String.fromCharCode(byte);
              }
            },
          );
        },
      ],
      // The end of main, and the sound system's error routine.
      onExit: () => {
        if (audioNode) audioNode.port.postMessage('stop');
        if (holder.show) ended(holder.show);
      },
    });
    return { holder, instance };
  }
  let prepared = prepare();

  // Builds the program, gives it the files, and runs it.
  async function start() {
    if (current) current.stop();
    startButton.hidden = true;
    hint.hidden = true;
    hook.ended = false;
    hook.refresh = -1;
    hook.firstFrameMs = null;
    steps.length = 0;
    Object.assign(spent, { refreshes: 0, step: 0, audio: 0, take: 0, draw: 0, draws: 0 });
    consoleClear();
    panel.hidden = false;
    canvas.hidden = true;
    status.textContent = 'starting…';
    const show = new Show();
    current = show;
    await Promise.all([defaultsLoaded, openAudio()]);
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
    // The program reads the page's own copies of the files.
    for (const [name, data] of files) module.FS.writeFile(name, data, { canOwn: true });
    status.textContent = 'playing';
    // The program returns from main through the end of the show; with the
    // stack unwound at every wait, callMain comes back at the first one.
    try {
      module.callMain([]);
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) {
        console.error(e);
        status.textContent = 'stopped by an error';
      }
    }
  }

  function ended(show) {
    if (show !== current || hook.ended) return;
    hook.ended = true;
    canvas.hidden = true;
    panel.hidden = false;
    status.textContent = 'ended';
    startButton.textContent = '▶ Play again';
    startButton.hidden = false;
    startButton.style.top = 'auto';
    startButton.style.bottom = '0.5em';
    startButton.style.transform = 'translateX(-50%)';
  }

  // ---- the user's side --------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else stage.requestFullscreen().catch(() => {});
  }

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

  window.addEventListener('keydown', (e) => {
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.repeat || modifiers.has(e.key)) return;
    if (current && !current.stopped && !hook.ended) {
      // The browser's own shortcuts (Ctrl+R, Ctrl+W...) still work, after
      // ending the show like any key.
      if (!e.ctrlKey && !e.metaKey) e.preventDefault();
      current.key(dosKey(e));
    } else if (!current && e.key !== 'Tab') {
      e.preventDefault();
      start();
    }
  });

  canvas.addEventListener('click', () => {
    if (current && !hook.ended) current.key(27);
  });
  startButton.addEventListener('click', () => start());
  // Before the first show, a click anywhere on the stage starts it too.
  stage.addEventListener('click', () => {
    if (!current) start();
  });
  // Sound the browser held back starts with the first gesture it accepts
  // (a key or a click on the picture also ends the show, as it should).
  document.addEventListener('pointerdown', () => {
    if (audioContext && audioContext.state === 'suspended') audioContext.resume().catch(() => {});
  });
  fullscreenButton.addEventListener('click', () => toggleFullscreen());
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);

  // Dropped files replace the archive or the module by what they hold,
  // whatever their names (dropped-files.js); anything else is named in a
  // message and left out. The show then starts anew with what it can use.
  // The player's test runs in the program that will play the next show, on
  // the file as the show will see it (no copy is made).
  async function identifyDropped(bytes) {
    const run = prepared || (prepared = prepare());
    const module = await run.instance;
    return dadadoIdentifyFile(bytes, (data) => {
      module.FS.writeFile('/tmp/dropped', data, { canOwn: true });
      try {
        const at = module._dadado_web_test_module();
        if (!at) return null;
        const heap = module.HEAPU8;
        let end = at;
        while (heap[end]) ++end;
        return new TextDecoder().decode(heap.subarray(at, end)).trim();
      } finally {
        module.FS.unlink('/tmp/dropped');
      }
    });
  }
  // For tests: the message about the last files dropped, and what was used.
  hook.dropMessage = '';
  hook.dropped = [];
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
    const used = [];
    const refused = [];
    for (const file of dropped.slice(0, 2)) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const { kind, what } = await identifyDropped(bytes);
      if (kind === 'other') {
        refused.push(`${file.name} is ${what}`);
        continue;
      }
      const name = kind === 'module' ? 'module.xm' : 'dadado';
      files.set(name, bytes);
      used.push(`${file.name} (${what}) as ${name}`);
    }
    const message = refused.length
      ? `${refused.join('; ')}: the show plays ${dadadoPlayableFormats}, and dadado archives.`
      : '';
    hook.dropMessage = message;
    hook.dropped = used;
    if (message) console.warn(`dadado: ${message}`);
    if (!used.length) {
      status.textContent = message;
      return;
    }
    console.info(`dadado: playing ${used.join(', ')}`);
    await start();
    if (message) status.textContent = message;
  });

  fitCanvas();
  defaultsLoaded.then(() => {
    if (!current) status.textContent = 'ready';
  });
  if (autostart) start();
})();
