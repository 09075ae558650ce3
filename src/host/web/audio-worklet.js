// Plays the show's samples as the page posts them: chunks of interleaved
// 16-bit stereo at the show's rate (processorOptions.sourceRate).
// Where the output runs at another rate the chunks go through a band-limited
// resampler. Tells the page how many of the show's frames it has played, so
// the page can keep the picture in step with the sound, and how loud each
// channel was since the last report.
import { Resampler } from './resampler.js';

class DadadoOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const sourceRate = (options && options.processorOptions && options.processorOptions.sourceRate) || sampleRate;
    this.resampler = sourceRate !== sampleRate ? new Resampler(sourceRate, sampleRate) : null;
    this.chunks = [];
    this.offset = 0; // frames of chunks[0] already played
    this.played = 0;
    // Frames of silence played while the show's sound was running: the
    // page fell behind.
    this.starved = 0;
    // Frames received since the page started the sound.
    this.received = 0;
    this.peakLeft = 0;
    this.peakRight = 0;
    this.quanta = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'stop') {
        this.chunks = [];
        this.offset = 0;
        this.played = 0;
        this.starved = 0;
        this.received = 0;
        if (this.resampler) this.resampler.reset();
      } else {
        this.received += e.data.length >> 1;
        if (this.resampler) this.resampler.push(e.data, 1 / 32768);
        else this.chunks.push(e.data);
      }
    };
  }

  // At the show's own rate: the samples as they are.
  copy(left, right) {
    let i = 0;
    while (i < left.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const frames = chunk.length >> 1;
      const n = Math.min(left.length - i, frames - this.offset);
      // Scaled by a power of two, so multiplying is exact; the loudest
      // samples are noted on the way.
      let peakLeft = this.peakLeft;
      let peakRight = this.peakRight;
      for (let k = 0, at = this.offset * 2; k < n; ++k, at += 2) {
        const l = chunk[at] * (1 / 32768);
        const r = chunk[at + 1] * (1 / 32768);
        left[i + k] = l;
        right[i + k] = r;
        if (Math.abs(l) > peakLeft) peakLeft = Math.abs(l);
        if (Math.abs(r) > peakRight) peakRight = Math.abs(r);
      }
      this.peakLeft = peakLeft;
      this.peakRight = peakRight;
      i += n;
      this.offset += n;
      this.played += n;
      if (this.offset === frames) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    return i;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    // A mono output gets the left channel.
    if (!out[1] && (!this.scratch || this.scratch.length !== left.length)) this.scratch = new Float32Array(left.length);
    const right = out[1] || this.scratch;
    let i;
    if (this.resampler) {
      i = this.resampler.render(left, right, 0, left.length);
      this.played = this.resampler.consumed();
      for (let k = 0; k < i; ++k) {
        const l = Math.abs(left[k]);
        const r = Math.abs(right[k]);
        if (l > this.peakLeft) this.peakLeft = l;
        if (r > this.peakRight) this.peakRight = r;
      }
    } else {
      i = this.copy(left, right);
    }
    if (i < left.length && this.played > 0) this.starved += left.length - i;
    left.fill(0, i);
    right.fill(0, i);
    if (++this.quanta % 8 === 0) {
      this.port.postMessage({
        played: this.played,
        starved: this.starved,
        received: this.received,
        peak: [this.peakLeft, this.peakRight],
        time: currentTime,
      });
      this.peakLeft = 0;
      this.peakRight = 0;
    }
    return true;
  }
}

registerProcessor('dadado-output', DadadoOutput);
