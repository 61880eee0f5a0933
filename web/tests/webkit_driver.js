// The program's page with a test driver for the WebKitGTK test: the start-up
// edit script names a folder; once the file "scroll" appears there, the
// page scrolls through the whole document (the memory bench asks for it);
// once the file "save" appears, the engine's saved bytes go out as trace
// lines ("kayıt <at> <base64 part>", then "kayıt bitti <length>"), which the
// test reads from its trace file.
import '../src/main.js';
import { W } from '../src/state.js';
import { invoke } from '../src/shell.js';
import { canvasCount } from '../src/engine/paint.js';

const log = (msg) => invoke('js_log', { msg }).catch(() => {});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(path) {
  for (;;) {
    try {
      await invoke('read_file_bytes', { path });
      return;
    } catch (_) {
      await sleep(50);
    }
  }
}

function savedBytes() {
  const ex = W.ex;
  const p = BigInt.asUintN(64, BigInt(ex.tn_save()));
  const addr = Number(p >> 32n);
  const len = Number(p & 0xffffffffn);
  const out = new Uint8Array(ex.memory.buffer, addr, len).slice();
  ex.tn_free(addr, len);
  return out;
}

// Keys reach a busy page late (each one lays the long document out again):
// each one handled is traced ("tuş <n>"), and the bytes are taken once no
// key came for two seconds.
let lastKey = performance.now();
let keys = 0;
window.addEventListener('keydown', () => {
  lastKey = performance.now();
  log('tuş ' + ++keys);
}, true);

const moduleMb = () => Math.round(W.ex.memory.buffer.byteLength / 1048576);

// Once the file "scroll" appears: the stage scrolls from the top to the end
// of the document, two page heights every 60 ms (each step paints what came
// into view), then "kaydırma bitti <pages> sayfa, <ms> ms, <n> kanvas,
// modül belleği <MB> MB".
async function scrollThrough(folder) {
  await waitFor(folder + '/scroll');
  const stage = document.getElementById('stage');
  const c = document.querySelector('.page > canvas');
  await log('modül belleği kaydırmadan önce ' + moduleMb() + ' MB, kanvas ' + (c ? c.width + '×' + c.height : 'yok'));
  const t0 = performance.now();
  stage.scrollTop = 0;
  const step = 2 * (document.querySelector('.page')?.offsetHeight || 1000);
  // until a step no longer moves it (the end, whatever rounding the last
  // scroll position has)
  for (let before = -1; stage.scrollTop > before;) {
    before = stage.scrollTop;
    stage.scrollTop += step;
    await sleep(60);
  }
  const ms = Math.round(performance.now() - t0);
  await sleep(500);
  await log('kaydırma bitti ' + document.querySelectorAll('.page').length + ' sayfa, ' + ms + ' ms, ' +
    canvasCount() + ' kanvas, modül belleği ' + moduleMb() + ' MB');
}

async function drive(folder) {
  scrollThrough(folder);
  await log('sürücü: hazır');
  await waitFor(folder + '/save');
  while (performance.now() - lastKey < 2000) await sleep(200);
  const bytes = savedBytes();
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  const b64 = btoa(text);
  for (let at = 0; at < b64.length; at += 48000) await log('kayıt ' + at + ' ' + b64.slice(at, at + 48000));
  await log('kayıt bitti ' + b64.length);
}

// The start sequence reveals the window only after the script; the driver
// waits on its own.
W.script = (folder) => {
  drive(folder);
};
