// The page with the engine module in Chromium, served by the loopback host:
// from the first script line to the first painted page for a new document
// and for the generated 300-page document (470 pages), the boot's parts, and
// a typed character's page time (edit cycle with repaint) in both, and how
// long pages coming into view wait for their paint while scrolling. Medians
// of interleaved runs, each a new page in one browser profile (the module
// cached after the first). `cmake --build build --target bench_page` runs it.
import { loadavg } from 'node:os';
import { startHost, launch } from '../../web/tests/harness.mjs';
import { openEngine, generated } from '../../web/tests/engine_harness.mjs';

const RUNS = Number(process.env.RUNS || 9);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// One host per case, started as the application is: the document named in
// its environment, commands answered by the host itself (no interception).
const long = generated(300, 7);
const hosts = { new: await startHost({ TAVRIN_NEW: '1' }), '300 pages': await startHost({ TAVRIN_OPEN: long }) };
const browser = await launch();
const figures = {};
// One browser profile for every run, as the application keeps its own: the
// module's cache entry (and the browser's compiled code for it) outlive a
// window; each run is a new page.
const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, deviceScaleFactor: 1, locale: 'tr-TR' });
try {
  for (let r = 0; r < RUNS; r++) {
    for (const [name, host] of Object.entries(hosts)) {
      const s = await openEngine(browser, host.origin, { context, interceptIpc: false });
      const boot = await s.page.evaluate(() => W._boot);
      // the common families load when the page is idle; typing waits for them
      for (let t = 0; t < 100 && !s.trace.some((l) => /fontlar ısıtıldı/.test(l)); t++) await new Promise((r) => setTimeout(r, 50));
      // 100 characters typed at the caret, each with its edit cycle and
      // repaint, timed together inside the page
      const key = await s.page.evaluate(async () => {
        const t0 = performance.now();
        for (let k = 0; k < 100; k++) await W.cmd('doc_insert', { text: 'a' });
        await new Promise((r) => requestAnimationFrame(() => r()));
        return (performance.now() - t0) / 100;
      });
      // Scrolling at 3,000 px/s for 4 s, a step every frame: for each page
      // that comes into view, the time until it shows its painted canvas.
      const scroll = name === 'new' ? null : await s.page.evaluate(() => new Promise((done) => {
        const stage = document.getElementById('stage');
        const seen = new Map();
        const waits = [];
        const t0 = performance.now();
        let last = t0;
        const frame = (now) => {
          stage.scrollTop += (3000 * (now - last)) / 1000;
          last = now;
          const sr = stage.getBoundingClientRect();
          for (const p of document.querySelectorAll('.page')) {
            const r = p.getBoundingClientRect();
            if (r.bottom <= sr.top || r.top >= sr.bottom) continue;
            const painted = p.querySelector(':scope > canvas') && !p.classList.contains('loading');
            const i = p.dataset.i;
            if (!seen.has(i)) seen.set(i, painted ? null : now);
            else if (painted && seen.get(i) !== null && !waits.done?.has(i)) {
              waits.push(now - seen.get(i));
              (waits.done ||= new Set()).add(i);
            }
          }
          if (now - t0 < 4000) requestAnimationFrame(frame);
          else done({ pages: seen.size, waited: waits.length, worst: waits.length ? Math.max(...waits) : 0 });
        };
        requestAnimationFrame(frame);
      }));
      const f = (figures[name] ||= { firstPaint: [], module: [], fonts: [], key: [], scrollWorst: [], scrollPages: [] });
      if (scroll) {
        f.scrollWorst.push(scroll.worst);
        f.scrollPages.push(scroll.pages);
      }
      f.firstPaint.push(boot.firstPaint);
      f.module.push(boot.module);
      f.fonts.push(boot.fonts);
      f.key.push(key);
      for (const k of ['start', 'docWait', 'open', 'families', 'layout', 'build', 'paint', 'overlays']) (f[k] ||= []).push(boot[k]);
      await s.page.close();
    }
  }
} finally {
  await browser.close();
  for (const host of Object.values(hosts)) host.stop();
}
for (const [name, f] of Object.entries(figures)) {
  console.log(`${name}: first painted page ${median(f.firstPaint).toFixed(0)} ms after the first script line ` +
    `(script to boot ${median(f.start).toFixed(0)}, module ${median(f.module).toFixed(0)}, core faces ${median(f.fonts).toFixed(0)}, ` +
    `waiting for the file ${median(f.docWait).toFixed(0)}, parsing ${median(f.open).toFixed(0)}, its families ${median(f.families).toFixed(0)}, ` +
    `layout ${median(f.layout).toFixed(0)}, ` +
    `page elements ${median(f.build).toFixed(0)}, painting ${median(f.paint).toFixed(0)}, ` +
    `overlays and ribbon ${median(f.overlays).toFixed(0)} ms); ` +
    `a typed character ${median(f.key).toFixed(2)} ms in the page` +
    (f.scrollWorst.length ? `; scrolling at 3,000 px/s over ${median(f.scrollPages)} pages, the longest a page in view ` +
      `waited for its paint ${median(f.scrollWorst).toFixed(0)} ms (worst run ${Math.max(...f.scrollWorst).toFixed(0)})` : ''));
}
console.log(`medians of ${RUNS}; load average ${loadavg().map((v) => v.toFixed(1)).join(' ')}`);
