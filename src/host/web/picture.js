// The show's picture on the page's canvas: the 320x200 screen through the
// DAC's 256 colours, widened nearest-neighbour to a whole multiple of 320x200
// on the canvas itself; the page's style then stretches the canvas, smoothed,
// to the size of the stage, so the pixels stay sharp as in the window.
//
// A frame costs only what changed: take() keeps a copy of each refresh's
// screen and DAC and says whether they differ from the last; paint() draws the
// copy, rebuilding the colour table only when the DAC changed. A refresh equal
// to the one before costs a comparison and nothing else, not even a frame of
// the browser's.
'use strict';

// The DAC's 6-bit levels to 8 bits, as the capture and the window expand them.
function dacTo8(v) {
  return Math.floor(((v & 63) * 255 + 31) / 63);
}

class DadadoPicture {
  constructor(canvas) {
    this.canvas = canvas;
    this.view = canvas.getContext('2d', { alpha: false });
    this.source = document.createElement('canvas');
    this.source.width = 320;
    this.source.height = 200;
    this.sourceContext = this.source.getContext('2d');
    this.image = this.sourceContext.createImageData(320, 200);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.colours = new Uint32Array(256);
    const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    // 8-bit levels to an RGBA word as ImageData holds it.
    this.rgba = littleEndian
      ? (r, g, b) => (0xff000000 | (b << 16) | (g << 8) | r) >>> 0
      : (r, g, b) => ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
    // What is on the canvas now: the screen's bytes and the DAC's.
    this.shownScreen = new Uint8Array(64000);
    this.shownDac = new Uint8Array(768);
    // Nothing taken yet: a black screen.
    this.screenWords = new Uint32Array(this.shownScreen.buffer);
    this.dacWords = new Uint32Array(this.shownDac.buffer);
    // The copies differ from what the canvas shows; the DAC part of that.
    this.stale = false;
    this.staleColours = true;
  }

  // Sizes the canvas for a stage of width x height device pixels: the largest
  // whole multiple of 320x200 within it, at least 1x.
  fit(width, height) {
    const fx = Math.max(1, Math.floor(width / 320));
    const fy = Math.max(1, Math.floor(height / 200));
    if (this.canvas.width === 320 * fx && this.canvas.height === 200 * fy) return;
    // Resizing clears the canvas: the frame it showed goes on again.
    this.canvas.width = 320 * fx;
    this.canvas.height = 200 * fy;
    this.stale = true;
    this.paint();
  }

  // Takes the screen at `screen` with the DAC at `dac`, both offsets into
  // `heap`. Returns true when the canvas needs painting for it.
  take(heap, screen, dac) {
    if (this.update(this.shownDac, this.dacWords, heap, dac)) this.staleColours = true;
    if (this.update(this.shownScreen, this.screenWords, heap, screen) || this.staleColours) this.stale = true;
    return this.stale;
  }

  // Draws the last frame taken, if the canvas does not show it yet. Returns
  // whether it drew.
  paint() {
    if (!this.stale) return false;
    this.stale = false;
    if (this.staleColours) {
      this.staleColours = false;
      const d = this.shownDac;
      for (let i = 0; i < 256; ++i) {
        this.colours[i] = this.rgba(dacTo8(d[i * 3]), dacTo8(d[i * 3 + 1]), dacTo8(d[i * 3 + 2]));
      }
    }
    const colours = this.colours;
    const pixels = this.pixels;
    const shown = this.shownScreen;
    for (let i = 0; i < 64000; ++i) pixels[i] = colours[shown[i]];
    this.sourceContext.putImageData(this.image, 0, 0);
    this.view.imageSmoothingEnabled = false;
    this.view.drawImage(this.source, 0, 0, this.canvas.width, this.canvas.height);
    return true;
  }

  // Brings `copy` (and `mine`, its words) up to heap[at, at + copy.length);
  // true if anything differed.
  update(copy, mine, heap, at) {
    const length = copy.length;
    if ((at & 3) === 0) {
      // Four bytes at a time.
      if (this.heapWords === undefined || this.heapWords.buffer !== heap.buffer) {
        this.heapWords = new Uint32Array(heap.buffer, 0, heap.buffer.byteLength >> 2);
      }
      const words = this.heapWords;
      const first = at >> 2;
      let i = 0;
      while (i < mine.length && words[first + i] === mine[i]) ++i;
      if (i === mine.length) return false;
      for (; i < mine.length; ++i) mine[i] = words[first + i];
      return true;
    }
    let i = 0;
    while (i < length && heap[at + i] === copy[i]) ++i;
    if (i === length) return false;
    for (; i < length; ++i) copy[i] = heap[at + i];
    return true;
  }

  // The canvas as it is: width, height and its RGBA bytes.
  read() {
    const { width, height } = this.canvas;
    return { width, height, data: this.view.getImageData(0, 0, width, height).data };
  }
}

window.DadadoPicture = DadadoPicture;
