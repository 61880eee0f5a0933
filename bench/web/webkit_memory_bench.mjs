// The web process's memory on WebKitGTK: the program with its real page and
// the test driver (web/tests/webkit_driver.js), on a display of its own,
// opens the generated 300-page document (seed 7, 470 pages); its web
// process's PSS once the page is on the screen, then after the page scrolled
// through the whole document (two page heights every 60 ms, each step
// painting what came into view), and again 15 s later (what the process
// holds, not garbage not yet collected). With the pages, the canvases kept, the
// module's memory, the scroll's time and the load average. Medians of RUNS
// runs, each a new program. `cmake --build build --target
// bench_webkit_memory` runs it; DETAIL=1 also lists the largest mappings.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually, pss, sleep, startDesktop, webProcesses } from '../../web/tests/desktop.mjs';

const APP = process.env.TAVRIN_DRIVER_APP;
const RUNNER = process.env.TAVRIN_SCRIPT_RUNNER;
const RUNS = Number(process.env.RUNS || 3);
const DETAIL = process.env.DETAIL === '1';
// a benchmark on a loaded machine: minutes, not the test's seconds
const OPEN_MS = 600000;
const SCROLL_MS = 1200000;
// the page settles (idle paints, garbage collection) before each reading
const SETTLE_MS = 3000;
const LATER_MS = 15000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () => loadavg().map((v) => v.toFixed(1)).join(' ');

// What holds the process's memory: PSS summed by kind of mapping (nameless
// ones as "[anon]", files by folder), then the largest mappings with their
// sizes.
function largest(pid, n = 8) {
  const maps = [];
  let cur = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const size = (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1048576;
      maps.push((cur = { name: head[3] || '[anon]', size, pss: 0 }));
    } else if (cur && line.startsWith('Pss:')) {
      cur.pss = Number(/(\d+)/.exec(line)[1]) / 1024;
    }
  }
  const kinds = new Map();
  for (const m of maps) {
    const k = m.name.startsWith('/') ? m.name.replace(/\/[^/]*$/, '/') : m.name.replace(/:.*/, ':');
    const t = kinds.get(k) || { pss: 0, n: 0 };
    t.pss += m.pss;
    t.n += 1;
    kinds.set(k, t);
  }
  const mb = (v) => v.toFixed(1).padStart(7) + ' MB';
  return [...kinds].sort((a, b) => b[1].pss - a[1].pss).filter(([, t]) => t.pss >= 1)
    .map(([k, t]) => `  ${mb(t.pss)} in ${String(t.n).padStart(4)} mappings  ${k}`)
    .concat(maps.sort((a, b) => b.pss - a.pss).slice(0, n).map((m) => `  ${mb(m.pss)} of ${mb(m.size)}  ${m.name}`))
    .join('\n');
}

async function run(doc) {
  const desk = await startDesktop('tn-webkit-memory-', ['drive']);
  const { root } = desk;
  const lines = desk.lines;
  const tail = () => lines().slice(-20).join('\n') + '\n' + desk.stderr.slice(-2000);
  let keep = false;
  try {
    const app = desk.launch(APP, [], { TAVRIN_OPEN: doc, TAVRIN_EDIT: join(root, 'drive') });
    const ready = await eventually(() => lines().some((l) => l.startsWith('sürücü: hazır')) &&
      lines().some((l) => l.startsWith('belge hazır: ')) && lines().some((l) => l.startsWith('pencere gösterildi: ')), OPEN_MS, 250);
    if (!ready) throw new Error('the program did not get ready:\n' + tail());
    const { shown } = await desk.showWindow(join(root, 'shot.png'));
    if (!shown) throw new Error('the page did not come on the screen:\n' + tail());
    await sleep(SETTLE_MS);
    const web = webProcesses(app.pid);
    if (web.length !== 1) throw new Error(`${web.length} web processes`);
    const [pid] = web;
    const opened = pss(pid);
    const openedLoad = load();
    if (DETAIL) console.log('after opening:\n' + largest(pid));

    writeFileSync(join(root, 'drive', 'scroll'), '');
    // a web process that ends (crashes) on the way is reported, not waited for
    const gone = () => !existsSync(`/proc/${pid}`);
    const done = await eventually(() => lines().find((l) => l.startsWith('kaydırma bitti ')) || gone(), SCROLL_MS, 250);
    if (done === true) {
      keep = true;
      console.log(`run: the web process ended during the scroll (PSS ${opened.toFixed(0)} MB after opening, load ${load()}); ` +
        `see the kernel log; its folder ${root} is kept\n` + tail());
      return null;
    }
    if (!done) throw new Error('the page did not scroll through:\n' + tail());
    const scrolledLoad = load();
    await sleep(SETTLE_MS);
    const scrolled = pss(pid);
    if (DETAIL) console.log('after the scroll:\n' + largest(pid));
    // and once the web process had time to collect and hand back what the
    // scroll left (the garbage collector and the allocator's scavenger run
    // on timers)
    await sleep(LATER_MS);
    const later = pss(pid);
    // "kaydırma bitti <pages> sayfa, <ms> ms, <n> kanvas, modül belleği <MB> MB"
    const [, pages, ms, canvases, moduleMb] = /(\d+) sayfa, (\d+) ms, (\d+) kanvas, modül belleği (\d+) MB/.exec(done).map(Number);
    const before = lines().find((l) => l.startsWith('modül belleği kaydırmadan önce'));
    const figures = { opened, scrolled, later, pages, ms, canvases, moduleMb };
    console.log(`run: PSS ${opened.toFixed(0)} MB opened (load ${openedLoad}), ${scrolled.toFixed(0)} MB after the scroll ` +
      `(load ${scrolledLoad}), ${later.toFixed(0)} MB ${LATER_MS / 1000} s later; ${pages} pages in ${ms} ms, ${canvases} canvases kept; ${before}, after ${moduleMb} MB`);
    return figures;
  } finally {
    desk.stop();
    if (!keep) rmSync(root, { recursive: true, force: true });
  }
}

if (!APP || !RUNNER) {
  console.error('TAVRIN_DRIVER_APP and TAVRIN_SCRIPT_RUNNER name the driver program and the script runner');
  process.exit(2);
}
const doc = join(tmpdir(), `tn-webkit-memory-${process.pid}.udf`);
execFileSync(RUNNER, ['--generate', doc, '300', '7']);
const all = [];
let crashed = 0;
const startLoad = load();
try {
  for (let r = 0; r < RUNS; r++) {
    const f = await run(doc);
    if (f) all.push(f);
    else crashed += 1;
  }
} finally {
  rmSync(doc, { force: true });
}
const m = (k) => median(all.map((f) => f[k]));
if (!all.length) {
  console.log(`\nthe web process ended in all ${RUNS} runs`);
  process.exit(1);
}
console.log(`\nmedians of ${all.length} runs${crashed ? ` (${crashed} more ended with the web process gone)` : ''} (load average ${startLoad} at the start, ${load()} at the end):`);
console.log(`  web process PSS after opening      ${m('opened').toFixed(0)} MB`);
console.log(`  web process PSS after the scroll   ${m('scrolled').toFixed(0)} MB   (goal: under 600 MB)`);
console.log(`  ${LATER_MS / 1000} s later                        ${m('later').toFixed(0)} MB`);
console.log(`  pages ${m('pages')}, canvases kept ${m('canvases')}, module memory ${m('moduleMb')} MB, scroll ${m('ms')} ms`);
