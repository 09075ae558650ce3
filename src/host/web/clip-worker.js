// Makes a clip beside the page: the program runs the show in lockstep over a
// stretch of it into a GIF, as the native --record FILE.gif --from --to does.
// The page posts { module (the compiled program), files: [[name, bytes]...],
// args (--from, --to, --level) } and gets { progress: refresh } now and then,
// the file's bytes in order as { bytes } (a megabyte or so each), then
// { done: true } or { error }.
'use strict';

importScripts('dadado.js');

const CHUNK = 1 << 20;

onmessage = async (e) => {
  const said = [];
  let pending = [];
  let pendingSize = 0;
  const send = () => {
    if (!pendingSize) return;
    const bytes = new Uint8Array(pendingSize);
    let at = 0;
    for (const part of pending) {
      bytes.set(part, at);
      at += part.length;
    }
    pending = [];
    pendingSize = 0;
    postMessage({ bytes }, [bytes.buffer]);
  };
  try {
    const program = await createDadado({
      print: () => {},
      printErr: (text) => said.push(text),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(e.data.module, imports).then((instance) => receive(instance, e.data.module));
        return {};
      },
      dadadoClip: {
        progress(refresh) {
          postMessage({ progress: refresh });
        },
        bytes(view) {
          pending.push(view.slice());
          pendingSize += view.length;
          if (pendingSize >= CHUNK) send();
        },
      },
    });
    program.FS.chdir('/home/web_user');
    for (const [name, bytes] of e.data.files) program.FS.writeFile(name, bytes);
    let status = 0;
    try {
      program.callMain(['--clip', 'page', ...e.data.args]);
    } catch (x) {
      if (!(x && x.name === 'ExitStatus')) throw x;
      status = x.status;
    }
    if (status !== 0) throw new Error(said.join(' ').replace(/^dadado: /, '') || `the program ended with ${status}`);
    send();
    postMessage({ done: true });
  } catch (x) {
    postMessage({ error: x instanceof Error ? x.message : String(x) });
  }
};
