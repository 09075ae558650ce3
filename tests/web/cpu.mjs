// CPU time of a headless Chromium, per process and per thread of the page's
// renderer, from the kernel's own accounts (/proc), so that what the page
// costs can be split into the show's own thread, the audio worklet's thread,
// the compositor and raster threads, and the GPU and audio processes.
import { readFileSync, readdirSync } from 'node:fs';

const TICK = 100; // USER_HZ: clock ticks per second in /proc/*/stat

function statTicks(file) {
  const stat = readFileSync(file, 'utf8');
  // The fields after the command name, which may hold spaces and brackets.
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]); // utime + stime
}

// Chromium rewrites its children's command lines with spaces between the
// arguments.
function cmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
  } catch {
    return [];
  }
}

// Chromium's processes: the browser itself and everything below it, named by
// their --type= (renderer, gpu-process, utility with its sub-type).
function processes(browserPid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // gone
    }
  }
  const below = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) || 0) if (p === browserPid) return true;
    return false;
  };
  const list = [];
  for (const pid of parents.keys()) {
    if (!below(pid)) continue;
    const args = cmdline(pid);
    const type = (args.find((a) => a.startsWith('--type=')) || '--type=browser').slice(7);
    const sub = (args.find((a) => a.startsWith('--utility-sub-type=')) || '').slice(19);
    list.push({ pid, type: sub ? `${type} ${sub}` : type });
  }
  return list;
}

// Seconds of CPU: { processes: { type: s }, threads: { name: s } }, the
// threads those of the renderer processes, summed by thread name.
export function cpuSnapshot(browserPid) {
  const result = { processes: {}, threads: {} };
  for (const { pid, type } of processes(browserPid)) {
    try {
      result.processes[type] = (result.processes[type] || 0) + statTicks(`/proc/${pid}/stat`) / TICK;
      if (type !== 'renderer') continue;
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        result.threads[name] = (result.threads[name] || 0) + statTicks(`/proc/${pid}/task/${tid}/stat`) / TICK;
      }
    } catch {
      // a process or thread that ended meanwhile
    }
  }
  return result;
}

export function cpuSince(before, after) {
  const diff = { processes: {}, threads: {} };
  for (const kind of ['processes', 'threads']) {
    for (const [name, s] of Object.entries(after[kind])) {
      const d = s - (before[kind][name] || 0);
      if (d > 0) diff[kind][name] = d;
    }
  }
  return diff;
}
