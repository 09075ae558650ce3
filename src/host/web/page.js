// The page around the show: the stage (canvas or text panel), the start
// screen, keys, dropped files, the sound output and the clock. The controls
// bar is controls.js, the page's address links.js. The show itself is the C++
// program (dadado.js + dadado.wasm); it calls the host below through
// web_host.js and seek_host.js.
'use strict';

(() => {
  // Mode 13h refreshes at 70.086 Hz, the program's own fraction (refresh.js).
  const REFRESH_MS = (DadadoRefresh.denominator * 1000) / DadadoRefresh.numerator;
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

  const wanted = DadadoLinks.read(location.search);
  const autostart = wanted.autostart;
  // ?hold=N stops the clock at refresh N until a key arrives (for tests and
  // for looking at one frame).
  const holdAt = wanted.hold;
  // ?test-audio-rate=R opens the sound output at R Hz, as a browser that will
  // not run it at the show's rate would (for tests).
  const params = new URLSearchParams(location.search);
  const outputRate = params.has('test-audio-rate') ? Number(params.get('test-audio-rate')) : RATE;
  // Gentle mode: ?gentle, or the switch on the start screen, remembered in
  // the page's own storage.
  const GENTLE_KEY = 'dadado-gentle';
  const gentleSwitch = document.getElementById('gentle');
  let gentle = params.has('gentle') && params.get('gentle') !== 'no';
  if (!params.has('gentle')) {
    try {
      gentle = localStorage.getItem(GENTLE_KEY) === 'yes';
    } catch {
      // no storage here: off
    }
  }
  gentleSwitch.checked = gentle;
  gentleSwitch.addEventListener('change', () => {
    gentle = gentleSwitch.checked;
    try {
      localStorage.setItem(GENTLE_KEY, gentle ? 'yes' : 'no');
    } catch {
      // it holds for this visit only
    }
  });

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
    // The gain of the volume control, as the sound goes through it.
    gain() {
      return DadadoControls.gainValue();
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
    fitPanel(rect);
  }

  // The text panel holds 80 columns and 25 rows, scaled to the stage, while
  // that keeps the letters readable; on a narrower stage (a phone upright)
  // the letters keep a readable size and the lines wrap.
  const READABLE_PX = 11;
  function fitPanel(rect) {
    // 25 rows and half a row's margin above; 80 columns and one either side.
    const fontPx = rect.height / 25.5;
    const scaled = Math.min(fontPx / 1.2, rect.width / 82 / 0.6);
    const narrow = scaled < READABLE_PX;
    panel.classList.toggle('narrow', narrow);
    panel.style.fontSize = `${narrow ? READABLE_PX : scaled}px`;
    panel.style.lineHeight = narrow ? '1.3' : `${fontPx}px`;
    panel.style.paddingTop = narrow ? '' : `${fontPx / 2}px`;
    stage.classList.toggle('tall', narrow && !panel.hidden);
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
      this.module = null;
      this.screen = 0;
      this.dac = 0;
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
      // Setting a mode clears the screen.
      if (!this.graphics) consoleClear();
      // On the way to a point the stage keeps what it showed.
      if (this.seekTarget === null) showMode(this.graphics);
    }

    present(heap, screen, dac, refresh, changed) {
      this.heap = heap;
      this.screen = screen;
      this.dac = dac;
      const begin = performance.now();
      if (changed) {
        picture.take();
        requestFrame();
      }
      spent.take += performance.now() - begin;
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

    // The program's frame as RGBA, for the canvas: { heap, at }.
    rgba() {
      if (!this.module) return null;
      const at = this.module._dadado_web_rgba();
      return { heap: this.module.HEAPU8, at };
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
      const drawn = picture.paint(() => current.rgba());
      const took = performance.now() - begin;
      spent.draw += took;
      if (drawn) ++spent.draws;
      draws.push(took);
      if (draws.length > KEEP_STEPS) draws.splice(0, draws.length - KEEP_STEPS);
    }
    DadadoControls.update();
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
        if (code !== 0) message = dadadoPageReason(holder.lastError, droppedModule) || message;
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
    // The stage is the picture's 4:3 from now on.
    player.classList.remove('idle');
    againButton.hidden = true;
    hook.ended = false;
    hook.refresh = -1;
    hook.firstFrameMs = null;
    steps.length = 0;
    Object.assign(spent, { refreshes: 0, step: 0, audio: 0, take: 0, draw: 0, draws: 0 });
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
    show.module = module;
    if (show.stopped) return;
    module.FS.chdir('/home/web_user');
    // The program reads the page's own copies of the files.
    for (const [name, data] of files) module.FS.writeFile(name, data, { canOwn: true });
    if (!seeking) message = null;
    args = args.concat(knownLevel(), gentle ? ['--gentle'] : []);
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
    // The bar says at once how the show ended.
    DadadoControls.update(true);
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
    makeClip,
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
    if (e.key === 'F9') {
      // A clip's start, then its end, as in the window.
      e.preventDefault();
      DadadoControls.markClip();
      return;
    }
    if (browserKey(e)) return;
    if (e.target instanceof Element && e.target.closest('#bar, #gentle-row') && controlKeys.has(e.key)) return;
    if (running) {
      e.preventDefault();
      current.key(dosKey(e));
    } else if (!current && !(e.target instanceof Element && e.target.closest('#bar'))) {
      e.preventDefault();
      startFromLink();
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
    startFromLink();
  });
  againButton.addEventListener('click', (e) => {
    e.stopPropagation();
    start();
  });
  // Before the first show, a click anywhere on the stage starts it too.
  stage.addEventListener('click', (e) => {
    if (!current && !(e.target instanceof Element && e.target.closest('a, button, input, select, label'))) startFromLink();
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
  // Whether the module now loaded is one the user dropped (for the words
  // when the player refuses it).
  let droppedModule = false;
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
    // Every file dropped is looked at and accounted for: the first archive
    // and the first module are used, the rest named with the reason.
    const entries = [];
    for (const file of dropped) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      entries.push({ name: file.name, bytes, ...(await identifyDropped(bytes)) });
    }
    const sorted = dadadoSortDropped(entries);
    for (const { index, as } of sorted.used) files.set(as, entries[index].bytes);
    droppedModule = droppedModule || sorted.used.some(({ as }) => as === 'module.xm');
    const used = sorted.used.map(({ note }) => note);
    const note = sorted.notes.join(' ');
    hook.dropMessage = note;
    hook.dropped = used;
    if (note) console.warn(`dadado: ${note}`);
    if (!used.length) {
      message = note;
      DadadoControls.update(true);
      return;
    }
    console.info(`dadado: playing ${used.join(', ')}`);
    await start();
    if (note) {
      message = note;
      DadadoControls.update(true);
    }
  });

  // ---- the start screen, the scenes, the site ---------------------------------------

  if (touchOnly) {
    hint.hidden = true;
    document.getElementById('ends-pointer').hidden = true;
    document.getElementById('ends-touch').hidden = false;
  }
  if (wanted.t || wanted.scene)
    linkStart.textContent = wanted.t ? `; this link starts at ${wanted.t}` : `; this link starts at the ${wanted.scene}`;

  // The address is checked before the show starts, by the program's own
  // reading of a time and a scene: what will not do is said on the start
  // screen, and Start then plays from the beginning.
  const linkProblem = document.getElementById('link-problem');
  async function checkLink() {
    const problems = [];
    if (wanted.holdText !== null && wanted.hold < 0)
      problems.push(`?hold=${wanted.holdText}: bad refresh '${wanted.holdText}' (a refresh number from 0)`);
    const asked = [];
    if (wanted.t) asked.push(['t', 0, wanted.t]);
    else if (wanted.scene) asked.push(['scene', 1, wanted.scene]);
    if (asked.length) {
      const run = prepared || (prepared = prepare());
      const module = await run.instance;
      for (const [name, kind, text] of asked) {
        module.FS.writeFile('/tmp/link', new TextEncoder().encode(text));
        const at = module._dadado_web_link_problem(kind);
        module.FS.unlink('/tmp/link');
        if (!at) continue;
        const heap = module.HEAPU8;
        let end = at;
        while (heap[end]) ++end;
        problems.push(`?${name}=${text}: ${new TextDecoder().decode(heap.subarray(at, end))}`);
      }
    }
    hook.linkProblems = problems;
    if (!problems.length) return true;
    wanted.t = null;
    wanted.scene = null;
    linkStart.textContent = '';
    linkProblem.textContent = '';
    const head = document.createElement('strong');
    head.textContent = 'This link will not do.';
    linkProblem.append(head, ` ${problems.join('; ')}. The show can start from the beginning.`);
    linkProblem.hidden = false;
    startButton.textContent = '\u25B6 Start from the beginning';
    return false;
  }
  hook.linkProblems = null;
  const linkChecked = checkLink().catch((e) => {
    console.warn('dadado: the link could not be checked:', e);
    return true;
  });
  // Start, from where the link says once it is checked. The sound output is
  // asked for at once, within the click or key that allows it.
  function startFromLink() {
    openAudio();
    linkChecked.then(() => {
      if (!current) start(DadadoLinks.programArgs(wanted));
    });
  }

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
    // A copy of each file, handed over to the worker rather than cloned
    // again on the way.
    compiled.then((module) => {
      const copies = set.map(([name, bytes]) => [name, bytes.slice()]);
      worker.postMessage({ module, files: copies }, copies.map(([, bytes]) => bytes.buffer));
    });
  }

  // A GIF of the stretch of the show that `args` name (--from, --to), made by
  // the program in a worker beside the page with the files now loaded, as
  // the native --record FILE.gif does (clip-worker.js): `progress` hears the
  // refresh it has got to. Gentle mode's clips are gentle too. Resolves to a
  // Blob of the file.
  function makeClip(args, progress) {
    const set = [...files.entries()];
    const level = knownLevel().concat(gentle ? ['--gentle'] : []);
    return new Promise((resolve, reject) => {
      const worker = new Worker('clip-worker.js');
      const parts = [];
      worker.onmessage = (e) => {
        if ('progress' in e.data) progress(e.data.progress);
        else if (e.data.bytes) parts.push(e.data.bytes);
        else {
          worker.terminate();
          if (e.data.error) reject(new Error(e.data.error));
          else resolve(new Blob(parts, { type: 'image/gif' }));
        }
      };
      worker.onerror = (e) => {
        worker.terminate();
        reject(new Error(e.message || 'the worker stopped'));
      };
      compiled.then(
        (module) => worker.postMessage({ module, files: set.map(([name, bytes]) => [name, bytes.slice()]), args: args.concat(level) }),
        (e) => {
          worker.terminate();
          reject(e);
        },
      );
    });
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
  // The bar follows the show between the frames that change the picture, and
  // while nothing is drawn at all (the start screen, a pause, a seek).
  setInterval(() => DadadoControls.update(), 100);
  fitCanvas();
  defaultsLoaded.then(() => {
    if (!current) message = null;
    DadadoControls.update(true);
    survey();
  });
  keepOffline();
  // A link that will not do waits on the start screen, saying why.
  if (autostart) linkChecked.then((good) => good && !current && start(DadadoLinks.programArgs(wanted)));
})();
