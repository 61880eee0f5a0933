// Set-up of the engine host's page tests: the loopback host's real commands
// and routes, wrapped by request interception where a test answers a command
// itself or makes one fail; a recorder of the module's export calls; UDF
// fixtures written here; and the same strips rendered natively by the
// engine's script runner.
import { writeFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { crc32, inflateRawSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SCRIPT_RUNNER = process.env.TAVRIN_SCRIPT_RUNNER;
export const SELFTEST_WASM = process.env.TAVRIN_SELFTEST_WASM;
export const workDir = mkdtempSync(join(tmpdir(), 'tn-engine-'));

// ---- UDF files ----

// A ZIP archive of stored entries.
export function zip(entries) {
  const locals = [];
  const central = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const n = Buffer.from(name, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt16LE(0x21, 12);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(n.length, 26);
    const dir = Buffer.alloc(46);
    dir.writeUInt32LE(0x02014b50, 0);
    dir.writeUInt16LE(20, 4);
    dir.writeUInt16LE(20, 6);
    dir.writeUInt16LE(0x0800, 8);
    dir.writeUInt16LE(0x21, 14);
    dir.writeUInt32LE(crc, 16);
    dir.writeUInt32LE(data.length, 20);
    dir.writeUInt32LE(data.length, 24);
    dir.writeUInt16LE(n.length, 28);
    dir.writeUInt32LE(offset, 42);
    locals.push(local, n, data);
    central.push(dir, n);
    offset += 30 + n.length + data.length;
  }
  const cd = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cd.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, cd, end]);
}

const xmlAttr = (s) => String(s).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// A UDF file of paragraphs, each [text, attributes of its one run]; `props`
// is extra markup for <properties>.
export function udf(paragraphs, { props = '' } = {}) {
  let text = '';
  let elements = '';
  for (const [t, attrs = {}] of paragraphs) {
    const start = text.length;
    text += t + '\n';
    const a = Object.entries(attrs).map(([k, v]) => ` ${k}="${xmlAttr(v)}"`).join('');
    elements += `<paragraph><content startOffset="${start}" length="${t.length}"${a} /></paragraph>\n`;
  }
  const xml = `<?xml version="1.0" encoding="UTF-8" ?>
<template format_id="1.8">
<content><![CDATA[${text}]]></content>
<properties><pageFormat mediaSizeName="1" leftMargin="42.52" rightMargin="42.52" topMargin="42.52" bottomMargin="42.52" paperOrientation="1" headerFOffset="20" footerFOffset="20" />${props}</properties>
<elements resolver="hvl-default">
${elements}</elements>
<styles><style name="default" /><style name="hvl-default" family="Times New Roman" size="12" /></styles>
</template>
`;
  return zip([{ name: 'content.xml', data: Buffer.from(xml, 'utf8') }]);
}

export function writeFixture(name, bytes) {
  const path = join(workDir, name);
  writeFileSync(path, bytes);
  return path;
}

export function generated(pages, seed) {
  const path = join(workDir, `generated-${pages}-${seed}.udf`);
  execFileSync(SCRIPT_RUNNER, ['--generate', path, String(pages), String(seed)]);
  return path;
}

// The text of content.xml in UDF bytes (stored or deflated entries).
export function contentXml(bytes) {
  const b = Buffer.from(bytes);
  let at = 0;
  while (at + 30 <= b.length && b.readUInt32LE(at) === 0x04034b50) {
    const method = b.readUInt16LE(at + 8);
    const size = b.readUInt32LE(at + 18);
    const nameLen = b.readUInt16LE(at + 26);
    const extra = b.readUInt16LE(at + 28);
    const name = b.subarray(at + 30, at + 30 + nameLen).toString('utf8');
    const data = b.subarray(at + 30 + nameLen + extra, at + 30 + nameLen + extra + size);
    if (name === 'content.xml') return (method === 8 ? inflateRawSync(data) : data).toString('utf8');
    at += 30 + nameLen + extra + size;
  }
  throw new Error('content.xml yok');
}

export const documentText = (xml) => /<content><!\[CDATA\[([\s\S]*?)\]\]><\/content>/.exec(xml)[1];

// ---- the page ----

// Installed before any page script: every instantiation of the engine
// module hands the page a copy of the exports whose calls are recorded in
// window.__ex ([name, ...arguments]) while window.__recordEx is on.
function exportRecorder() {
  window.__ex = [];
  window.__recordEx = false;
  const wrap = (result) => {
    const inst = result.instance || result;
    const raw = inst.exports;
    const exports = {};
    for (const [name, v] of Object.entries(raw)) {
      exports[name] = typeof v !== 'function' ? v : (...args) => {
        if (window.__recordEx) window.__ex.push([name, ...args.map((a) => (typeof a === 'bigint' ? String(a) : a))]);
        return v(...args);
      };
    }
    const instance = { exports };
    return result.instance ? { module: result.module, instance } : instance;
  };
  const streaming = WebAssembly.instantiateStreaming;
  const classic = WebAssembly.instantiate;
  WebAssembly.instantiateStreaming = (...a) => streaming.apply(WebAssembly, a).then(wrap);
  WebAssembly.instantiate = (...a) => classic.apply(WebAssembly, a).then(wrap);
}

// Opens the page with the engine path. `answers`: command name → value the
// page gets instead of the host's; `fail`: name → rejection text; `init`:
// a further script run before the page's. Resolves once the host is ready
// or has given up (status text).
export async function openEngine(browser, origin, { answers = {}, fail = {}, init = null, viewport = { width: 1200, height: 800 },
  dpr = 1, context: given = null, routes = null, wait = true, interceptIpc = true } = {}) {
  const context = given || await browser.newContext({ viewport, deviceScaleFactor: dpr, locale: 'tr-TR' });
  const page = await context.newPage();
  const errors = [];
  const trace = [];
  const ipc = [];
  const requests = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => {
    const url = new URL(r.url());
    requests.push(url.pathname);
    if (url.pathname === '/ipc/js_log') {
      try {
        trace.push(JSON.parse(r.postData()).msg);
      } catch (_) {
        // not a trace line
      }
    }
  });
  const api = await (await fetch(origin + '/tavrin-api.js')).text();
  await page.addInitScript({ content: api });
  await page.addInitScript(exportRecorder);
  if (init) await page.addInitScript(init);
  const all = { startup_info: { theme: 'dark', empty: false, wasm: true, tab: '', debug: false }, ...answers };
  // Without answers of its own a page may talk to the host directly (no
  // round trip through the test driver for every command).
  if (interceptIpc) await page.route(/\/ipc\//, (route) => {
    const name = decodeURIComponent(new URL(route.request().url()).pathname.slice(5));
    if (name !== 'js_log') ipc.push(name);
    if (Object.prototype.hasOwnProperty.call(fail, name)) return route.fulfill({ status: 422, body: fail[name] });
    if (Object.prototype.hasOwnProperty.call(all, name)) {
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(all[name]) });
    }
    return route.continue();
  });
  // while iterating, a module other than the host's (a build of another tree)
  if (process.env.TAVRIN_ENGINE_WASM) {
    const wasm = readFileSync(process.env.TAVRIN_ENGINE_WASM);
    await page.route('**/wasm', (r) => r.fulfill({ status: 200, contentType: 'application/wasm', body: wasm }));
  }
  if (routes) await routes(page);
  await page.goto(origin + '/index.html');
  if (wait) await ready(page);
  return { page, context, errors, trace, ipc, requests };
}

export async function ready(page) {
  await page.waitForFunction(() => (window.W && window.W.active) ||
    /HATA|font yüklenemedi/.test(document.getElementById('st-msg').textContent), null, { timeout: 60000 });
  // the opening indicator covers the stage until the window is revealed
  await page.waitForFunction(() => !document.querySelector('#tn-loading:not(.gone)'), null, { timeout: 60000 });
}

// Sends a key as a real key event with its text (Turkish letters and emoji
// do not come as key events through the keyboard API).
export async function typeKeys(page, text) {
  const cdp = await page.context().newCDPSession(page);
  for (const ch of text) {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ch, text: ch, unmodifiedText: ch });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ch });
  }
  await cdp.detach();
}

// ---- native strips ----

const hex = (b) => Buffer.from(b).toString('hex');
const T = (s) => `t:${hex(Buffer.from(s, 'utf8'))}`;
function F(x) {
  const v = new DataView(new ArrayBuffer(4));
  v.setFloat32(0, x, true);
  return `f:${v.getUint32(0, true).toString(16).padStart(8, '0')}`;
}

// Calls one of the host's commands from Node as the page would.
export async function hostCall(origin, name, args = {}) {
  const res = await fetch(`${origin}/ipc/${name}?json`, {
    method: 'POST', body: JSON.stringify(args), headers: { Referer: origin + '/index.html' },
  });
  if (res.status !== 200) throw new Error(`${name}: ${res.status} ${await res.text()}`);
  return res.json();
}

// Script lines adding the faces of `records` (fetched from the host).
export async function faceLines(origin, records) {
  const lines = [];
  for (const r of records) {
    const res = await fetch(`${origin}/font/${r.idx}`);
    if (res.status !== 200) continue;
    const file = join(workDir, `face-${r.idx}.ttf`);
    writeFileSync(file, Buffer.from(await res.arrayBuffer()));
    lines.push(['tn_add_font', T(r.family), `i:${r.bold ? 1 : 0}`, `i:${r.italic ? 1 : 0}`, `file:${file}`].join('\t'));
  }
  return lines;
}

// Native renders of whole pages: for each page, the strip answers as
// "length:fnv" texts. `before` and `after` are script lines around the open.
export function nativeStrips({ before, doc, after = [], px, pages, stripsPerPage }) {
  const lines = [...before, 'tn_build_fonts', `tn_open\tfile:${doc}`, ...after, `tn_set_scale\t${F(px)}`];
  for (const p of pages) for (let s = 0; s < stripsPerPage; s++) lines.push(`tn_render_strip\ti:${p}\ti:${s}`);
  const script = join(workDir, 'native.script');
  writeFileSync(script, lines.join('\n') + '\n');
  const out = execFileSync(SCRIPT_RUNNER, [script]).toString().trim().split('\n');
  const strips = out.filter((l) => l.startsWith('tn_render_strip\t')).map((l) => l.split('\t')[1]);
  const result = new Map();
  pages.forEach((p, k) => result.set(p, strips.slice(k * stripsPerPage, (k + 1) * stripsPerPage)));
  return result;
}

// In the page: the canvas of page i, strip by strip, as "b:length:fnv" texts
// in the engine's strip layout (width, height, RGBA), `width` wide.
export function canvasStripHashes(page, i, stripH) {
  return page.evaluate(([i, stripH]) => {
    const fnv = (bytes) => {
      let hi = 0xcbf29ce4;
      let lo = 0x84222325;
      for (let k = 0; k < bytes.length; k++) {
        lo = (lo ^ bytes[k]) >>> 0;
        const a = lo * 0x1b3;
        const carry = Math.floor(a / 4294967296);
        hi = (hi * 0x1b3 + carry + ((lo << 8) >>> 0)) >>> 0;
        lo = a >>> 0;
      }
      return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
    };
    const c = document.querySelector(`.page[data-i="${i}"] > canvas`);
    if (!c) return null;
    const ctx = c.getContext('2d');
    const out = [];
    for (let y = 0; y < c.height; y += stripH) {
      const h = Math.min(stripH, c.height - y);
      const img = ctx.getImageData(0, y, c.width, h);
      const buf = new Uint8Array(8 + img.data.length);
      const v = new DataView(buf.buffer);
      v.setUint32(0, c.width, true);
      v.setUint32(4, h, true);
      buf.set(img.data, 8);
      out.push(`b:${buf.length}:${fnv(buf)}`);
    }
    return out;
  }, [i, stripH]);
}
