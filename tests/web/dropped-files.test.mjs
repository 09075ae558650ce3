// What the page makes of a dropped file, by content alone: the archive by its
// layout, a module by the player's test, anything else named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { dadadoIdentifyFile, dadadoPrintable, dadadoSortDropped, dadadoPageReason } = require('../../src/host/web/dropped-files.js');
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const data = path.resolve(process.env.DADADO_DATA || path.join(root, 'build/share/dadado'));

const bytes = (text) => new Uint8Array([...text].map((c) => c.charCodeAt(0)));

// An archive of the show's layout: members, then 40 records of name, size and
// offset, then the distance back to the records.
function archive(members, { badOffset = false, longName = false } = {}) {
  const body = members.reduce((n, m) => n + m.data.length, 0);
  const out = new Uint8Array(body + 40 * 28 + 4);
  const view = new DataView(out.buffer);
  let at = 0;
  members.forEach((m, i) => {
    out.set(m.data, at);
    const record = body + i * 28;
    const name = longName ? 'x'.repeat(20) : m.name;
    out.set(bytes(name).subarray(0, 20), record);
    view.setUint32(record + 20, m.data.length, true);
    view.setUint32(record + 24, badOffset ? out.length : at, true);
    at += m.data.length;
  });
  view.setInt32(out.length - 4, -(40 * 28 + 4), true);
  return out;
}

test('files are told apart by what they hold', () => {
  const member = { name: 'title.scx', data: new Uint8Array(300).fill(7) };
  const notModule = () => null;
  const cases = [
    ['empty', new Uint8Array(0), notModule, 'other', 'an empty file'],
    ['PNG', bytes('\x89PNG\r\n\x1a\n\0\0\0\rIHDR'), notModule, 'other', 'a PNG picture'],
    ['SCX', bytes('RIX3\x40\x01\xc8\0'), notModule, 'other', 'an SCX picture'],
    ['JPEG', bytes('\xff\xd8\xff\xe0\0\x10JFIF'), notModule, 'other', 'a JPEG picture'],
    ['WAV', bytes('RIFF\0\0\0\0WAVEfmt '), notModule, 'other', 'a WAV sound file'],
    ['ZIP', bytes('PK\x03\x04\x14\0'), notModule, 'other', 'a ZIP archive'],
    ['text', new TextEncoder().encode('Hello, world.\nHyvää yötä!\n'), notModule, 'other', 'a text file'],
    ['Latin-1 text', bytes('Hyv\xe4\xe4 y\xf6t\xe4'), notModule, 'other', 'a file of no kind the show knows'],
    ['binary', new Uint8Array([1, 2, 3, 4]), notModule, 'other', 'a file of no kind the show knows'],
    ['archive', archive([member]), notModule, 'archive', 'a dadado archive'],
    // A directory with a member past the file's end, or a name with no end,
    // is not the show's archive (it would not open it either).
    ['member outside', archive([member], { badOffset: true }), notModule, 'other', 'a file of no kind the show knows'],
    ['unterminated name', archive([member], { longName: true }), notModule, 'other', 'a file of no kind the show knows'],
    ['no members', archive([]), notModule, 'other', 'a file of no kind the show knows'],
    ['module', bytes('Extended Module: tune'), () => 'Fast Tracker II', 'module', 'a Fast Tracker II module'],
    ['module in a vowel', bytes('IMPM'), () => 'Impulse Tracker', 'module', 'an Impulse Tracker module'],
    // The player's word counts before the weak signatures a title may start with.
    ['module titled BM', bytes('BMX song'), () => 'Protracker', 'module', 'a Protracker module'],
    ['BMP', bytes('BM\x36\0\0\0'), notModule, 'other', 'a BMP picture'],
  ];
  for (const [label, input, testModule, kind, what] of cases) {
    assert.deepEqual(dadadoIdentifyFile(input, testModule), { kind, what }, label);
  }
  // A PNG is never offered to the player's test.
  dadadoIdentifyFile(bytes('\x89PNG\r\n\x1a\n'), () => assert.fail('the player was asked about a PNG'));
});

test('the default archive is known as the archive', () => {
  const file = new Uint8Array(readFileSync(path.join(data, 'dadado')));
  assert.deepEqual(dadadoIdentifyFile(file, () => assert.fail('the player was asked about the archive')), {
    kind: 'archive',
    what: 'a dadado archive',
  });
});

test('every dropped file is accounted for: the first archive and module used, the rest named', () => {
  const module = (name) => ({ name, kind: 'module', what: 'an XM module' });
  const { used, notes } = dadadoSortDropped([
    module('a.xm'),
    { name: 'b.png', kind: 'other', what: 'a PNG picture' },
    module('c.xm'),
    { name: 'show.dat', kind: 'archive', what: 'a dadado archive' },
  ]);
  assert.deepEqual(used.map(({ index, as }) => [index, as]), [[0, 'module.xm'], [3, 'dadado']]);
  const said = notes.join(' ');
  for (const name of ['b.png is a PNG picture', 'c.xm is left out']) assert.ok(said.includes(name), said);
});

test("a dropped file's name reaches the page's words escaped, as the program escapes", () => {
  const cases = [
    ['plain.xm', 'plain.xm'],
    ['a\x1b]0;t\x07.xm', 'a\\x1b]0;t\\x07.xm'],
    ['line\nend', 'line\\x0aend'],
    ['del\x7f', 'del\\x7f'],
    ['csi\u009b', 'csi\\xc2\\x9b'],
    ['Hyv\u00e4\u00e4 y\u00f6t\u00e4', 'Hyv\u00e4\u00e4 y\u00f6t\u00e4'],
  ];
  for (const [name, shown] of cases) assert.equal(dadadoPrintable(name), shown, JSON.stringify(name));
  const { notes } = dadadoSortDropped([{ name: 'x\x1b[2J', kind: 'other', what: 'a text file' }]);
  assert.ok(!/[\x00-\x1f\x7f]/.test(notes.join(' ')), notes.join(' '));
});

test("the program's reason in the page's own words: no folders, no command-line hints", () => {
  const cases = [
    ['dadado: cannot read module.xm in /home/web_user: larger than 64 MiB (--data DIR names the folder that holds it)', false,
      'module.xm is larger than the 64 MiB the show reads'],
    ['dadado: cannot read module.xm in /home/web_user: Permission denied (--data DIR names the folder that holds it)', false,
      'cannot read module.xm: Permission denied'],
    ['', true, 'the player could not play the dropped module'],
    ['', false, ''],
  ];
  for (const [line, dropped, said] of cases) assert.equal(dadadoPageReason(line, dropped), said, line);
});
