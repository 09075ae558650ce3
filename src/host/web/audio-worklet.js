// Plays the show's samples as the page posts them: chunks of interleaved
// stereo, already in floats. Tells the page how many frames it has played, so
// the page can keep the picture in step with the sound.
class DadadoOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0; // frames of chunks[0] already played
    this.played = 0;
    // Frames of silence played while the show's sound was running: the
    // page fell behind.
    this.starved = 0;
    this.quanta = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'stop') {
        this.chunks = [];
        this.offset = 0;
        this.played = 0;
        this.starved = 0;
      }
      else this.chunks.push(e.data);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] || out[0];
    let i = 0;
    while (i < left.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const frames = chunk.length >> 1;
      const n = Math.min(left.length - i, frames - this.offset);
      for (let k = 0; k < n; ++k) {
        left[i + k] = chunk[(this.offset + k) * 2];
        right[i + k] = chunk[(this.offset + k) * 2 + 1];
      }
      i += n;
      this.offset += n;
      this.played += n;
      if (this.offset === frames) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < left.length && this.played > 0) this.starved += left.length - i;
    left.fill(0, i);
    if (right !== left) right.fill(0, i);
    if (++this.quanta % 4 === 0) this.port.postMessage({ played: this.played, starved: this.starved, time: currentTime });
    return true;
  }
}

registerProcessor('dadado-output', DadadoOutput);
