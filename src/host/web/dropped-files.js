// What a dropped file is, from its bytes alone, whatever its name: a module
// the player reads (by the player's own test), the show's archive (by its own
// layout: a trailer that points back at a directory of 40 records, each a
// zero-terminated name, a size and an offset within the file), or something
// else, named in words for the message.
'use strict';

// The formats the show plays, for messages.
const dadadoPlayableFormats = 'XM, MOD, S3M, IT and the other tracker modules the player reads';

// identifyFile(bytes, testModule) -> { kind: 'module' | 'archive' | 'other',
// what: 'an XM module' | 'a dadado archive' | 'a PNG picture' | ... }.
// testModule(bytes) is the player's test: the format's name, or null.
function dadadoIdentifyFile(bytes, testModule) {
  const startsWith = (magic, at = 0) => {
    if (bytes.length < at + magic.length) return false;
    for (let i = 0; i < magic.length; ++i) if (bytes[at + i] !== magic.charCodeAt(i)) return false;
    return true;
  };
  const le32 = (at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
  const other = (what) => ({ kind: 'other', what });

  if (!bytes.length) return other('an empty file');
  // The archive first, checked as strictly as the show reads it: its first
  // member may well start with a picture's signature.
  if (bytes.length >= 4) {
    const start = bytes.length + (le32(bytes.length - 4) | 0);
    let members = 0;
    let sound = start >= 0 && start + 40 * 28 <= bytes.length;
    for (let i = 0; sound && i < 40; ++i) {
      const record = start + i * 28;
      let length = 0;
      while (length < 20 && bytes[record + length] !== 0) ++length;
      if (length === 0) continue;
      const end = le32(record + 24) + le32(record + 20);
      if (length === 20 || end > bytes.length) sound = false;
      else ++members;
    }
    if (sound && members > 0) return { kind: 'archive', what: 'a dadado archive' };
  }

  // Signatures that leave no doubt come before the tests that weigh a file up.
  const strong = [
    ['\x89PNG\r\n\x1a\n', 0, 'a PNG picture'],
    ['RIX3', 0, 'an SCX picture'],
    ['\xff\xd8\xff', 0, 'a JPEG picture'],
    ['GIF8', 0, 'a GIF picture'],
    ['RIFF', 0, startsWith('WAVE', 8) ? 'a WAV sound file' : 'a RIFF file'],
    ['OggS', 0, 'an Ogg sound or video file'],
    ['fLaC', 0, 'a FLAC sound file'],
    ['\x1a\x45\xdf\xa3', 0, 'a Matroska video'],
    ['PK\x03\x04', 0, 'a ZIP archive'],
    ['%PDF', 0, 'a PDF document'],
    ['\x7fELF', 0, 'a program (ELF)'],
  ];
  for (const [magic, at, what] of strong) if (startsWith(magic, at)) return other(what);

  const format = testModule(bytes);
  if (format) return { kind: 'module', what: `${/^[AEIOU]/.test(format) ? 'an' : 'a'} ${format} module` };

  // Short or late signatures, which a module's title could begin with.
  const weak = [
    ['BM', 0, 'a BMP picture'],
    ['ID3', 0, 'an MP3 sound file'],
    ['ftyp', 4, 'an MP4 video'],
    ['\x1f\x8b', 0, 'a gzip-compressed file'],
  ];
  for (const [magic, at, what] of weak) if (startsWith(magic, at)) return other(what);
  // Printable text or well-formed UTF-8 over the first few kilobytes.
  try {
    const head = bytes.subarray(0, 4096);
    const text = new TextDecoder('utf-8', { fatal: true }).decode(head, { stream: true });
    if (!/[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/.test(text)) return other('a text file');
  } catch {
    // not UTF-8
  }
  return other('a file of no kind the show knows');
}

// A name from outside (a dropped file's) made safe for the page's words, by
// the program's own rule: control characters (C0, DEL, C1) as \xNN of their
// UTF-8 bytes, and anything past `limit` characters cut off with "…".
function dadadoPrintable(text, limit = 200) {
  let out = '';
  let shown = 0;
  for (const c of String(text)) {
    if (shown === limit) return `${out}…`;
    const code = c.codePointAt(0);
    if (code < 0x20 || (code >= 0x7f && code < 0xa0) || (code >= 0xd800 && code < 0xe000) || code === 0xfffd) {
      for (const byte of new TextEncoder().encode(c)) out += `\\x${byte.toString(16).padStart(2, '0')}`;
    } else {
      out += c;
    }
    ++shown;
  }
  return out;
}

// Which dropped files the show takes, in the order dropped: the first archive
// and the first module; every other file is named with the reason it is left
// out. entries: [{ name, kind, what }] (identifyFile's kind and what).
// -> { used: [{ index, as, note }], notes: [text] }, nothing unaccounted for.
function dadadoSortDropped(entries) {
  const used = [];
  const refused = [];
  const extra = [];
  const taken = new Set();
  entries.forEach((entry, index) => {
    const name = dadadoPrintable(entry.name);
    if (entry.kind === 'other') {
      refused.push(`${name} is ${entry.what}`);
      return;
    }
    const as = entry.kind === 'module' ? 'module.xm' : 'dadado';
    if (taken.has(as)) {
      extra.push(`${name} is left out: one ${entry.kind === 'module' ? 'module' : 'archive'} plays at a time, the first dropped`);
      return;
    }
    taken.add(as);
    used.push({ index, as, note: `${name} (${entry.what}) as ${as}` });
  });
  const notes = [];
  if (refused.length) notes.push(`${refused.join('; ')}: the show plays ${dadadoPlayableFormats}, and dadado archives.`);
  notes.push(...extra);
  return { used, notes };
}

// The program's last word on why a show stopped, in the page's own terms: no
// folders of the page's file system, no options of the command line. Empty
// when there is nothing to say.
function dadadoPageReason(line, droppedModule) {
  let text = String(line || '').replace(/^dadado: /, '');
  // "cannot read module.xm in /home/web_user: REASON (--data DIR names ...)"
  text = text.replace(/ \(--data [^)]*\)$/, '').replace(/^cannot read (\S+) in [^:]*: /, 'cannot read $1: ');
  text = text.replace(/^cannot read (\S+): larger than 64 MiB$/, '$1 is larger than the 64 MiB the show reads');
  if (!text && droppedModule) return 'the player could not play the dropped module';
  return text;
}

if (typeof module === 'object' && module.exports) {
  module.exports = { dadadoIdentifyFile, dadadoPlayableFormats, dadadoPrintable, dadadoSortDropped, dadadoPageReason };
}
