// The page with the engine module in Chromium, served by the loopback host:
// from the first script line to the first painted page for a new document
// and for the generated 300-page document (470 pages), the boot's parts, and
// a typed character's page time (edit cycle with repaint) in both. Medians
// of interleaved runs in fresh browser contexts (the module cached after the
// first). `cmake --build build --target bench_page` runs it.
import { loadavg } from 'node:os';
import { startHost, launch } from '../../web/tests/harness.mjs';
import { openEngine, generated } from '../../web/tests/engine_harness.mjs';

const RUNS = Number(process.env.RUNS || 9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const host = await startHost({ TAVRIN_NEW: '1' });
const browser = await launch();
const long = generated(300, 7);
const cases = { new: {}, '300 pages': { startup_file: long } };
const figures = {};
try {
  for (let r = 0; r < RUNS; r++) {
    for (const [name, answers] of Object.entries(cases)) {
      const s = await openEngine(browser, host.origin, { answers: { ...answers, wasm_font_meta_warm: [] } });
      const boot = await s.page.evaluate(() => W._boot);
      // 100 characters typed at the caret, each with its edit cycle and
      // repaint, timed together inside the page
      const key = await s.page.evaluate(async () => {
        const t0 = performance.now();
        for (let k = 0; k < 100; k++) await W.cmd('doc_insert', { text: 'a' });
        await new Promise((r) => requestAnimationFrame(() => r()));
        return (performance.now() - t0) / 100;
      });
      const f = (figures[name] ||= { firstPaint: [], module: [], fonts: [], key: [] });
      f.firstPaint.push(boot.firstPaint);
      f.module.push(boot.module);
      f.fonts.push(boot.fonts);
      f.key.push(key);
      await s.context.close();
    }
  }
} finally {
  await browser.close();
  host.stop();
}
for (const [name, f] of Object.entries(figures)) {
  console.log(`${name}: first painted page ${median(f.firstPaint).toFixed(0)} ms after the first script line ` +
    `(module ${median(f.module).toFixed(0)} ms, faces ${median(f.fonts).toFixed(0)} ms); ` +
    `a typed character ${median(f.key).toFixed(2)} ms in the page`);
}
console.log(`medians of ${RUNS}; load average ${loadavg().map((v) => v.toFixed(1)).join(' ')}`);
