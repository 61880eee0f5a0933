// Figures of the engine host in Chromium (not a test; for the notes): first
// script line to first painted page, the cached module's readiness, the
// keystroke cost split into the engine's edit and the page's share, the
// paint latency of pages scrolled into view at 3,000 px/s, and the renderer
// processes' PSS after the whole 300-page document was scrolled.
//   TAVRIN_PAGE_DIR=build/web/page TAVRIN_TEST_HOST=build/src/main/shell/tavrin-test-host \
//   TAVRIN_SCRIPT_RUNNER=build/lib/editor-wasm/editor_wasm_script node web/bench/engine_measure.mjs
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { startHost, launch } from '../tests/harness.mjs';
import { openEngine, generated } from '../tests/engine_harness.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f1 = (v) => v.toFixed(1);
console.log('load average:', loadavg().map((v) => v.toFixed(1)).join(' '));

const host = await startHost({ TAVRIN_NEW: '1' });
const browser = await launch();
const long = generated(300, 7);
const short = generated(3, 7);

for (const [label, file] of [['new document', ''], ['3-page', short], ['300-page', long]]) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const first = [];
  const cached = [];
  for (let run = 0; run < 8; run++) {
    const s = await openEngine(browser, host.origin, { context, answers: { startup_file: file, wasm_font_meta_warm: [], wasm_stamp: 'bench' } });
    first.push(await s.page.evaluate(() => W._boot.firstPaint));
    const ready = s.trace.find((t) => t.startsWith('wasm hazır (akışlı/önbellek)'));
    if (ready) cached.push(Number(/(\d+) ms/.exec(ready)[1]));
    await s.page.close();
  }
  console.log(`${label}: first script line to first painted page, median ${f1(median(first))} ms (min ${f1(Math.min(...first))}, max ${f1(Math.max(...first))}); cached module ready median ${median(cached)} ms`);
  await context.close();
}

// 100 typed characters: total, the insert export (edit and relayout), the
// strip exports, the rest (the page's own share).
for (const [label, file] of [['3-page', short], ['300-page', long]]) {
  const s = await openEngine(browser, host.origin, { answers: { startup_file: file, wasm_font_meta_warm: [] } });
  const r = await s.page.evaluate(() => {
    const ex = W.ex;
    const spent = { insert: 0, strips: 0 };
    const timed = (name, slot) => {
      const fn = ex[name];
      ex[name] = (...a) => {
        const t = performance.now();
        try {
          return fn(...a);
        } finally {
          spent[slot] += performance.now() - t;
        }
      };
    };
    timed('tn_insert', 'insert');
    timed('tn_render_strip', 'strips');
    timed('tn_dirty_strips', 'strips');
    ex.tn_set_caret(5);
    const t0 = performance.now();
    for (let k = 0; k < 100; k++) {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'aeıöş'[k % 5], bubbles: true, cancelable: true }));
    }
    const total = performance.now() - t0;
    return { total, ...spent };
  });
  console.log(`${label}: per key ${f1(r.total / 100)} ms = insert+relayout ${f1(r.insert / 100)} + strips ${f1(r.strips / 100)} + page ${f1((r.total - r.insert - r.strips) / 100)} ms`);
  await s.context.close();
}

// Scrolling at 3,000 px/s (50 px per 60 Hz frame): for every page that comes
// into the stage, the time until it shows painted.
{
  const s = await openEngine(browser, host.origin, { answers: { startup_file: long, wasm_font_meta_warm: [] } });
  const r = await s.page.evaluate(() => new Promise((resolve) => {
    const stage = document.getElementById('stage');
    const seen = new Map();
    const lat = [];
    let last = performance.now();
    const step = (now) => {
      stage.scrollTop += (3000 * (now - last)) / 1000;
      last = now;
      const sr = stage.getBoundingClientRect();
      for (const p of document.querySelectorAll('.page')) {
        const rr = p.getBoundingClientRect();
        if (rr.bottom <= sr.top || rr.top >= sr.bottom) continue;
        const i = p.dataset.i;
        if (!seen.has(i)) seen.set(i, now);
        if (seen.get(i) !== -1 && p.querySelector(':scope > canvas') && !p.classList.contains('loading')) {
          lat.push(now - seen.get(i));
          seen.set(i, -1);
        }
      }
      if (stage.scrollTop + stage.clientHeight >= stage.scrollHeight - 2) resolve({ lat, pages: seen.size });
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }));
  const sorted = [...r.lat].sort((a, b) => a - b);
  console.log(`scroll at 3000 px/s over ${r.pages} pages: paint latency median ${f1(median(sorted))} ms, 95th ${f1(sorted[Math.floor(sorted.length * 0.95)])} ms, max ${f1(sorted.at(-1))} ms`);
  const pss = [];
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes('--type=renderer')) continue;
      const m = /Pss:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) pss.push(Number(m[1]) / 1024);
    } catch (_) {
      // gone or not ours
    }
  }
  console.log(`renderer PSS after the whole document: ${pss.map((v) => v.toFixed(0)).join(' + ')} MB; canvases held: ${await s.page.locator('.page > canvas').count()}`);
  await s.context.close();
}
await browser.close();
host.stop();
