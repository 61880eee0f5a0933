// Measures the page in Chromium (not a test; figures for the notes):
// sizes of the built page, first contentful paint after navigation, and the
// theme switch from the click on theme-toggle to the end of the first frame
// after it (style and layout forced), medians.
// TAVRIN_PAGE_DIR=build/web/page TAVRIN_TEST_HOST=build/src/main/shell/tavrin-test-host node web/bench/measure.mjs
import { statSync, readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { startHost, launch, openPage, PAGE_DIR } from '../tests/harness.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const f of ['index.html', 'main.js']) {
  const bytes = readFileSync(join(PAGE_DIR, f));
  console.log(`${f}: ${statSync(join(PAGE_DIR, f)).size} bytes (gzip ${gzipSync(bytes).length})`);
}
const host = await startHost();
const browser = await launch();
const paints = [];
const switches = [];
for (let run = 0; run < 10; run++) {
  const { page, context } = await openPage(browser, host.origin, {}, { reducedMotion: 'no-preference' });
  await page.waitForFunction(() => window.__calls.some((c) => c.name === 'app_ready'));
  paints.push(await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN));
  if (run === 0) {
    for (let i = 0; i < 20; i++) {
      switches.push(await page.evaluate(() => new Promise((resolve) => {
        const btn = document.getElementById('theme-toggle');
        const t0 = performance.now();
        btn.click();
        getComputedStyle(document.querySelector('.ribbon')).backgroundImage;
        document.body.offsetHeight;
        requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => resolve(performance.now() - t0);
          ch.port2.postMessage(0);
        });
      })));
    }
  }
  await context.close();
}
await browser.close();
host.stop();
console.log(`first contentful paint after navigation: median ${median(paints).toFixed(1)} ms (${paints.map((p) => p.toFixed(0)).join(', ')})`);
console.log(`theme switch to the end of the next frame: median ${median(switches).toFixed(1)} ms of 20 (min ${Math.min(...switches).toFixed(1)}, max ${Math.max(...switches).toFixed(1)})`);
console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
