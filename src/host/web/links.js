// Links to a moment of the show: what the page's address asks for, and the
// address of the moment on the screen.
//   ?t=TIME      start there: 83.5s or 1:23.5s, as the program's --from
//   ?scene=NAME  start where that scene starts (fight, credits...)
//   ?hold=N      stop the picture at refresh N until a key, also after ?t
//   ?autostart   start without waiting for the start button
'use strict';

const DadadoLinks = (() => {
  // Refresh n starts at n * denominator / numerator s (refresh.js).
  const REFRESH_NUMERATOR = DadadoRefresh.numerator;
  const REFRESH_DENOMINATOR = DadadoRefresh.denominator;

  // Show time in seconds at the start of refresh n.
  function seconds(refresh) {
    return (refresh * REFRESH_DENOMINATOR) / REFRESH_NUMERATOR;
  }

  // m:ss for the controls.
  function clock(refresh) {
    const s = Math.floor(seconds(Math.max(0, refresh)));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  }

  // A time that the program reads back as exactly this refresh: the first
  // refresh starting at or after it. Whole milliseconds, rounded down, are
  // enough, since a refresh lasts over 14 ms.
  function timeOf(refresh) {
    const ms = Math.floor((refresh * REFRESH_DENOMINATOR * 1000) / REFRESH_NUMERATOR);
    const whole = Math.floor(ms / 1000);
    const fraction = ms % 1000 ? `.${String(ms % 1000).padStart(3, '0').replace(/0+$/, '')}` : '';
    if (whole < 60) return `${whole}${fraction}s`;
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}${fraction}s`;
  }

  // What the address asks for. The values are handed to the program as they
  // are; it is the one that knows what a time or a scene is.
  function read(search) {
    const params = new URLSearchParams(search);
    const holdText = params.has('hold') ? params.get('hold') : null;
    const hold = holdText !== null && /^[0-9]{1,10}$/.test(holdText) ? Number(holdText) : -1;
    return {
      autostart: params.has('autostart'),
      hold: hold <= 0xffffffff ? hold : -1,
      holdText,
      t: params.get('t') || null,
      scene: params.get('scene') || null,
    };
  }

  // The program's arguments for where the address starts the show.
  function programArgs(wanted) {
    if (wanted.t) return ['--from', wanted.t];
    if (wanted.scene) return ['--scene', wanted.scene];
    return [];
  }

  // This page's address at refresh n, without the test's parameters.
  function linkTo(refresh, href) {
    const url = new URL(href);
    url.search = `?t=${timeOf(refresh)}`;
    url.hash = '';
    return url.toString();
  }

  return { seconds, clock, timeOf, read, programArgs, linkTo };
})();
