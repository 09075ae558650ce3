// Runs the program once through the show with no output, beside the page, to
// find where each scene starts with the files the page has: the page posts
// { module (the compiled program), files: [[name, bytes]...] } and gets
// { scenes: [{ name, refresh }], refreshes, level } back, or { error }: the
// level the music is mixed at, which a run of the same files may be handed.
'use strict';

importScripts('dadado.js');

onmessage = async (e) => {
  const scenes = [];
  let refreshes = 0;
  let level = 0;
  try {
    const program = await createDadado({
      print: () => {},
      printErr: () => {},
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(e.data.module, imports).then((instance) => receive(instance, e.data.module));
        return {};
      },
      dadadoSurvey: {
        scene(name, refresh) {
          scenes.push({ name, refresh });
        },
        end(n, mixLevel) {
          refreshes = n;
          level = mixLevel;
        },
      },
    });
    program.FS.chdir('/home/web_user');
    // The page's copies are this worker's own now (handed over, not cloned):
    // the program reads them as they are.
    for (const [name, bytes] of e.data.files) program.FS.writeFile(name, bytes, { canOwn: true });
    try {
      program.callMain(['--survey']);
    } catch (x) {
      if (!(x && x.name === 'ExitStatus')) throw x;
    }
    postMessage({ scenes, refreshes, level });
  } catch (x) {
    postMessage({ error: String(x) });
  }
};
