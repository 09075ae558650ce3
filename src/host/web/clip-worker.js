// Makes a clip beside the page: the program runs the show in lockstep over a
// stretch of it into a GIF, as the native --record FILE.gif --from --to does.
// The page posts { module (the compiled program), files: [[name, bytes]...],
// args (--from, --to, --level) } and gets { progress: refresh } now and then,
// then { gif: bytes } or { error }.
'use strict';

importScripts('dadado.js');

const CLIP = '/tmp/clip.gif';

onmessage = async (e) => {
  const said = [];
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
      },
    });
    program.FS.chdir('/home/web_user');
    for (const [name, bytes] of e.data.files) program.FS.writeFile(name, bytes);
    let status = 0;
    try {
      program.callMain(['--clip', CLIP, ...e.data.args]);
    } catch (x) {
      if (!(x && x.name === 'ExitStatus')) throw x;
      status = x.status;
    }
    if (status !== 0) throw new Error(said.join(' ').replace(/^dadado: /, '') || `the program ended with ${status}`);
    const gif = program.FS.readFile(CLIP);
    postMessage({ gif }, [gif.buffer]);
  } catch (x) {
    postMessage({ error: x instanceof Error ? x.message : String(x) });
  }
};
