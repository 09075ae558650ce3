// Converts the show's stereo stream to another sample rate, band-limited: a
// Kaiser-windowed sinc low-pass, read from a polyphase table (one row of taps
// per fraction of a frame, linear between neighbouring rows). The low-pass
// sits below the lower of the two Nyquist frequencies, so nothing above the
// output's Nyquist folds back into the audible band.
//
// Streaming: push() appends interleaved frames as they come, render() fills
// output frames while there is input enough for the whole filter, and
// consumed() counts the input frames the output has reached (the page keeps
// its picture in step with that count).

const TAPS = 64;
const PHASES = 256;
// Stop-band attenuation in dB; with 64 taps the transition is about 7.8% of
// the input rate wide.
const ATTENUATION = 80;

function besselI0(x) {
  let sum = 1;
  let term = 1;
  for (let k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-12) break;
  }
  return sum;
}

// Row p holds the taps for an output frame p/PHASES of a frame past an input
// frame; row PHASES repeats row 0 one frame on, so that interpolation between
// rows p and p+1 never reads past the table.
function buildTable(inRate, outRate) {
  const half = TAPS / 2;
  const beta = 0.1102 * (ATTENUATION - 8.7);
  const transition = (ATTENUATION - 7.95) / (14.36 * TAPS);
  // Cut-off in cycles per input frame: the transition band ends at the lower
  // Nyquist frequency.
  const cutoff = Math.max(0.01, Math.min(inRate, outRate) / (2 * inRate) - transition / 2);
  const norm = besselI0(beta);
  const table = new Float32Array((PHASES + 1) * TAPS);
  for (let p = 0; p <= PHASES; ++p) {
    const frac = p / PHASES;
    let sum = 0;
    const row = new Float64Array(TAPS);
    for (let k = 0; k < TAPS; ++k) {
      // Distance from the output instant to input frame (k - half + 1).
      const t = k - half + 1 - frac;
      const x = 2 * cutoff * t;
      const sinc = t === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x);
      const r = t / half;
      const window = Math.abs(r) >= 1 ? 0 : besselI0(beta * Math.sqrt(1 - r * r)) / norm;
      row[k] = sinc * window;
      sum += row[k];
    }
    // Unity gain at 0 Hz for every phase.
    for (let k = 0; k < TAPS; ++k) table[p * TAPS + k] = row[k] / sum;
  }
  return table;
}

export class Resampler {
  constructor(inRate, outRate) {
    this.inRate = inRate;
    this.outRate = outRate;
    this.table = buildTable(inRate, outRate);
    const step = inRate / outRate;
    this.wholeStep = Math.floor(step);
    this.fracStep = step - this.wholeStep;
    this.left = new Float32Array(16384);
    this.right = new Float32Array(16384);
    this.reset();
  }

  // Forgets all input: the stream starts again from silence.
  reset() {
    const half = TAPS / 2;
    // The filter reaches half-1 frames back: silence before the first frame.
    this.left.fill(0, 0, half - 1);
    this.right.fill(0, 0, half - 1);
    this.count = half - 1;
    this.pos = half - 1;
    this.frac = 0;
    this.dropped = 0;
  }

  // Input frames the output has reached since the reset.
  consumed() {
    return this.dropped + this.pos - (TAPS / 2 - 1);
  }

  // Input frames held beyond the output's position.
  available() {
    return this.count - this.pos;
  }

  // Appends interleaved stereo frames, each sample times `gain`.
  push(interleaved, gain = 1) {
    const frames = interleaved.length >> 1;
    if (this.count + frames > this.left.length) {
      this.compact();
      if (this.count + frames > this.left.length) {
        let size = this.left.length;
        while (size < this.count + frames) size *= 2;
        const left = new Float32Array(size);
        const right = new Float32Array(size);
        left.set(this.left.subarray(0, this.count));
        right.set(this.right.subarray(0, this.count));
        this.left = left;
        this.right = right;
      }
    }
    const left = this.left;
    const right = this.right;
    let at = this.count;
    for (let i = 0; i < frames; ++i, ++at) {
      left[at] = interleaved[2 * i] * gain;
      right[at] = interleaved[2 * i + 1] * gain;
    }
    this.count = at;
  }

  // Drops the frames the filter no longer reaches.
  compact() {
    const drop = this.pos - (TAPS / 2 - 1);
    if (drop <= 0) return;
    this.left.copyWithin(0, drop, this.count);
    this.right.copyWithin(0, drop, this.count);
    this.count -= drop;
    this.pos -= drop;
    this.dropped += drop;
  }

  // Fills outLeft/outRight from index `start` up to `end` while the input
  // lasts; returns how many frames it wrote.
  render(outLeft, outRight, start, end) {
    const half = TAPS / 2;
    const table = this.table;
    const left = this.left;
    const right = this.right;
    let i = start;
    while (i < end && this.pos + half < this.count) {
      const x = this.frac * PHASES;
      const p = Math.floor(x);
      const a = x - p;
      const row0 = p * TAPS;
      const row1 = row0 + TAPS;
      const base = this.pos - half + 1;
      let sl = 0;
      let sr = 0;
      for (let k = 0; k < TAPS; ++k) {
        const c0 = table[row0 + k];
        const c = c0 + a * (table[row1 + k] - c0);
        sl += c * left[base + k];
        sr += c * right[base + k];
      }
      outLeft[i] = sl;
      outRight[i] = sr;
      ++i;
      this.pos += this.wholeStep;
      this.frac += this.fracStep;
      if (this.frac >= 1) {
        this.frac -= 1;
        this.pos += 1;
      }
    }
    return i - start;
  }
}
