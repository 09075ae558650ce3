// The worklet's rate converter, outside the browser: tones keep their pitch
// and level, what lies above the output's Nyquist frequency does not fold back
// into the band, and the stream does not care how it is cut into chunks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Resampler } from '../../src/host/web/resampler.js';

const IN = 48000;

function tone(hz, frames, phase = 0) {
  const out = new Float32Array(frames * 2);
  for (let i = 0; i < frames; ++i) {
    out[2 * i] = Math.sin((2 * Math.PI * hz * i) / IN + phase);
    out[2 * i + 1] = 0.5 * Math.cos((2 * Math.PI * hz * i) / IN);
  }
  return out;
}

function renderAll(resampler, frames) {
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const n = resampler.render(left, right, 0, frames);
  return { left: left.subarray(0, n), right: right.subarray(0, n) };
}

// RMS over the part of the output where the filter sees only the input.
function rms(samples, skip = 64) {
  let sum = 0;
  for (let i = skip; i < samples.length - skip; ++i) sum += samples[i] * samples[i];
  return Math.sqrt(sum / (samples.length - 2 * skip));
}

test('tones in the band come out at their pitch and level, on their own channel', () => {
  for (const rate of [44100, 32000, 22050, 96000]) {
    for (const hz of [440, 5000, Math.min(15000, rate / 2 - 4500)]) {
      const r = new Resampler(IN, rate);
      r.push(tone(hz, IN));
      const { left, right } = renderAll(r, rate);
      assert.ok(left.length > rate * 0.99, `${rate} Hz: only ${left.length} frames out of a second`);
      let worst = 0;
      for (let j = 64; j < left.length - 64; ++j) {
        const t = j / rate;
        worst = Math.max(worst, Math.abs(left[j] - Math.sin(2 * Math.PI * hz * t)));
        worst = Math.max(worst, Math.abs(right[j] - 0.5 * Math.cos(2 * Math.PI * hz * t)));
      }
      assert.ok(worst < 2e-3, `${hz} Hz at ${rate} Hz out: off by up to ${worst}`);
    }
  }
});

test('what lies above the output Nyquist frequency is filtered out, not folded back', () => {
  // 23 kHz fits 48 kHz but not 44.1 kHz; nearest-sample or linear conversion
  // would play it at 21.1 kHz at nearly full level.
  for (const [rate, hz] of [[44100, 23000], [32000, 20000], [22050, 14000]]) {
    const r = new Resampler(IN, rate);
    r.push(tone(hz, IN));
    const { left } = renderAll(r, rate);
    const level = 20 * Math.log10(rms(left) / Math.SQRT1_2);
    assert.ok(level < -60, `${hz} Hz into ${rate} Hz comes out at ${level.toFixed(1)} dB`);
  }
});

test('chunks of any size give the same stream, and the count of frames played follows the output', () => {
  // Longer than the converter's buffer, so that it drops what it has used.
  const input = tone(1000, 40000, 0.3);
  const whole = new Resampler(IN, 44100);
  whole.push(input);
  const { left: expected, right: expectedRight } = renderAll(whole, 36000);

  const cut = new Resampler(IN, 44100);
  const out = new Float32Array(36000);
  const scratch = new Float32Array(36000);
  let written = 0;
  let at = 0;
  // The worklet's pattern: a chunk arrives, a quantum of 128 frames is
  // rendered, sometimes with too little input (the output waits).
  for (let size = 1; at < 40000; size = (size * 7 + 3) % 1500) {
    const frames = Math.min(size, 40000 - at);
    cut.push(input.subarray(at * 2, (at + frames) * 2));
    at += frames;
    written += cut.render(out, scratch, written, Math.min(36000, written + 128));
    // Every frame written lies within the input the filter has seen.
    assert.ok(cut.consumed() <= at);
  }
  while (written < 36000) {
    const n = cut.render(out, scratch, written, Math.min(36000, written + 128));
    if (!n) break;
    written += n;
  }
  assert.equal(written, expected.length);
  // Both channels: the right one is no copy of the left (a cosine at half
  // the level), so a chunk boundary that upsets either one shows.
  assert.deepEqual(out.subarray(0, written), expected);
  assert.deepEqual(scratch.subarray(0, written), expectedRight);
  // Output frame j sits at input frame j * 48000/44100.
  assert.equal(cut.consumed(), Math.floor((written * IN) / 44100));

  // A reset starts from silence again, as a new stream.
  cut.reset();
  assert.equal(cut.consumed(), 0);
  assert.equal(cut.render(out, scratch, 0, 10), 0);
  cut.push(input.subarray(0, 200));
  assert.equal(cut.render(out, scratch, 0, 10), 10);
  assert.deepEqual(out.subarray(0, 10), expected.subarray(0, 10));
  assert.deepEqual(scratch.subarray(0, 10), expectedRight.subarray(0, 10));
});
