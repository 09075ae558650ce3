// The show's picture on the page's canvas: the 320x200 screen through the
// DAC's 256 colours, widened nearest-neighbour to a whole multiple of 320x200
// on the canvas itself; the page's style then stretches the canvas, smoothed,
// to the size of the stage, so the pixels stay sharp as in the window.
//
// A frame costs only what changed: the program keeps the frame it handed
// over last and says whether a refresh changed it (host/web/web_host.cpp); paint()
// has the program convert its copy to RGBA through the DAC, once for a
// browser frame however many refreshes went by. A refresh equal to the one
// before costs nothing here, not even a frame of the browser's.
'use strict';

class DadadoPicture {
  constructor(canvas) {
    this.canvas = canvas;
    this.view = canvas.getContext('2d', { alpha: false });
    this.source = document.createElement('canvas');
    this.source.width = 320;
    this.source.height = 200;
    this.sourceContext = this.source.getContext('2d');
    this.image = this.sourceContext.createImageData(320, 200);
    // Nothing taken yet: a black screen.
    for (let i = 3; i < this.image.data.length; i += 4) this.image.data[i] = 255;
    // The canvas does not show the picture; the picture is not in this.image.
    this.stale = false;
    this.fresh = false;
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

  // A refresh changed the program's frame: the canvas needs painting.
  take() {
    this.stale = true;
    this.fresh = true;
  }

  // Draws the last frame taken, if the canvas does not show it yet; `rgba()`
  // gives the program's frame as { heap, at }, 256000 RGBA bytes at heap[at],
  // or null when there is none (without it, a changed frame waits for the
  // browser frame that was asked for). Returns whether it drew.
  paint(rgba) {
    if (!this.stale) return false;
    if (this.fresh) {
      // Without the program's frame at hand, the browser frame to come paints.
      if (!rgba) return false;
      this.fresh = false;
      const frame = rgba();
      if (frame) this.image.data.set(new Uint8ClampedArray(frame.heap.buffer, frame.at, 256000));
    }
    this.stale = false;
    this.sourceContext.putImageData(this.image, 0, 0);
    this.view.imageSmoothingEnabled = false;
    this.view.drawImage(this.source, 0, 0, this.canvas.width, this.canvas.height);
    return true;
  }

  // The canvas as it is: width, height and its RGBA bytes.
  read() {
    const { width, height } = this.canvas;
    return { width, height, data: this.view.getImageData(0, 0, width, height).data };
  }
}

window.DadadoPicture = DadadoPicture;
