// The test page's driver. The scenario comes from the start-up edit script
// (TAVRIN_EDIT): "<name> <folder>"; results go out as trace lines
// (js_log), which the test reads from TAVRIN_TRACE_FILE. A step that must
// wait for the test polls for a file "<folder>/<step>" to appear.

const api = window.__TAVRIN__;
const { invoke } = api;

function log(line) {
  return invoke('js_log', { msg: line }).catch(() => {});
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(folder, step) {
  for (;;) {
    try {
      await invoke('read_file_bytes', { path: folder + '/' + step });
      return;
    } catch (e) {
      await sleep(25);
    }
  }
}

async function sha256(buffer) {
  const digest = await crypto.subtle.digest('SHA-256', buffer);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

async function outcome(promise) {
  try {
    const value = await promise;
    if (value instanceof ArrayBuffer) return 'bytes ' + value.byteLength;
    return 'ok ' + JSON.stringify(value);
  } catch (e) {
    return 'err ' + (typeof e === 'string' ? e : 'NOT-A-STRING ' + String(e));
  }
}

// --- routes -----------------------------------------------------------------

async function route(path) {
  let res;
  try {
    // "//wasm" alone would name the host "wasm".
    res = await fetch(new URL('/', location.href).href + path.slice(1), { cache: 'no-store' });
  } catch (e) {
    return log('route ' + path + ' FAILED ' + e);
  }
  const body = await res.arrayBuffer();
  const headers = [...res.headers.entries()].map(([k, v]) => k + '=' + v).join('|');
  const hash = body.byteLength ? await sha256(body) : '-';
  return log(['route', path, res.status, body.byteLength, hash, headers || '-'].join(' '));
}

async function routes(folder) {
  const paths = [
    '/wasm', '/wasm?v=abc', '/wasm/', '//wasm', '/wasm/x/y', '/WASM', '/',
    '/font/0', '/font/+0', '/font/000', '/font/1', '/font/-1', '/font/', '/font/7a',
    '/font/18446744073709551616', '/font/99999', '/font',
    '/bgmodule/yargitay', '/bgmodule/adalet/solust', '/bgmodule/adalet%2Fsolust', '/bgmodule/', '/bgmodule/nope',
    '/index.html', '/main.js', '/nothing',
  ];
  for (const path of paths) await route(path);
  try {
    const module = await WebAssembly.compileStreaming(fetch('/wasm'));
    await log('wasm streaming ' + WebAssembly.Module.exports(module).length);
  } catch (e) {
    await log('wasm streaming FAILED ' + e);
  }
}

// --- commands ---------------------------------------------------------------

async function commands(folder) {
  const cases = [
    ['startup_file', 'startup_file'],
    ['wasm_stamp', 'wasm_stamp'],
    ['doc_state 1.5', 'doc_state', { id: 1.5 }],
    ['doc_state -1', 'doc_state', { id: -1 }],
    ['js_log {}', 'js_log', {}],
    ['Doc_state', 'Doc_state'],
    ['doc_split_cell', 'doc_split_cell'],
    ['stash_doc json', 'stash_doc', {}],
    ['doc_insert bytes', 'doc_insert', new Uint8Array([1, 2, 3])],
    ['app_info bytes', 'app_info', new Uint8Array([1])],
    ['set_window_bg', 'set_window_bg', { hex: '#0e1112' }],
    ['set_window_bg short', 'set_window_bg', { hex: '#fff' }],
    ['font meta', 'wasm_font_meta'],
    ['font warm', 'wasm_font_meta_warm'],
    ['font family', 'wasm_fonts_for_family', { family: 'Times New Roman' }],
    ['font family case', 'wasm_fonts_for_family', { family: 'times new roman' }],
    ['font family missing', 'wasm_fonts_for_family', {}],
    ['font list', 'wasm_font_list'],
    ['read missing', 'read_file_bytes', { path: folder + '/missing.udf' }],
    ['read folder', 'read_file_bytes', { path: folder }],
    ['read doc', 'read_file_bytes', { path: folder + '/old.DOC' }],
    ['read docx', 'read_file_bytes', { path: folder + '/new.docx' }],
    ['read text', 'read_file_bytes', { path: folder + '/plain.txt' }],
    ['read nul', 'read_file_bytes', { path: folder + '/plain.txt\u0000.udf' }],
    ['read fifo', 'read_file_bytes', { path: folder + '/fifo' }],
    ['file_identity', 'file_identity', { path: folder + '/plain.txt' }],
  ];
  for (const [label, name, args] of cases) {
    await log('cmd ' + label + ' ' + (await outcome(invoke(name, args))));
  }
  const w = api.window;
  for (const op of ['isMaximized', 'isFullscreen', 'isMinimized', 'isVisible', 'scaleFactor', 'innerSize']) {
    await log('win ' + op + ' ' + (await outcome(w[op]())));
  }
  await log('win show ' + typeof w.show);
}

// --- bytes ------------------------------------------------------------------

async function bytes(folder) {
  const t0 = performance.now();
  const got = await invoke('read_file_bytes', { path: folder + '/big.bin' });
  const t1 = performance.now();
  await log('read ' + (await sha256(got)) + ' ' + got.byteLength + ' ' + Math.round(t1 - t0));
  const out = new Uint8Array(8 << 20);
  let x = 0x12345678;
  for (let i = 0; i < out.length; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    out[i] = x & 0xff;
  }
  const t2 = performance.now();
  const reply = await invoke('stash_doc', out);
  const t3 = performance.now();
  await log('sent ' + (await sha256(out)) + ' ' + out.length + ' reply ' + reply + ' ' + Math.round(t3 - t2));
}

// --- refusals ---------------------------------------------------------------

const LEAK = (what) =>
  "window.webkit.messageHandlers.tavrin.postMessage({name:'js_log',args:JSON.stringify({msg:'LEAK " + what + "'})})";

async function refusals(folder) {
  document.addEventListener('securitypolicyviolation', (e) => log('csp ' + e.violatedDirective));
  const inline = document.createElement('script');
  inline.textContent = LEAK('inline');
  document.body.append(inline);
  const holder = document.createElement('div');
  holder.innerHTML = '<img src="x-missing" onerror="' + LEAK('handler').replace(/"/g, '&quot;') + '">';
  document.body.append(holder);
  try {
    eval(LEAK('eval'));
    await log('eval ran');
  } catch (e) {
    await log('eval blocked');
  }
  const frames = [
    ['srcdoc', { srcdoc: '<script>' + LEAK('srcdoc') + '<\/script>' }],
    ['sandboxed', { srcdoc: '<script>' + LEAK('sandboxed') + '<\/script>', sandbox: 'allow-scripts' }],
    ['data', { src: 'data:text/html,' + encodeURIComponent('<script>' + LEAK('data') + '<\/script>') }],
    ['self', { src: '/index.html' }],
    ['http', { src: 'http://127.0.0.1:9/' }],
  ];
  for (const [name, attributes] of frames) {
    const frame = document.createElement('iframe');
    for (const [k, v] of Object.entries(attributes)) frame.setAttribute(k, v);
    document.body.append(frame);
  }
  const opened = window.open('/index.html');
  await log('window.open ' + (opened ? 'window' : 'null'));

  const ipc = async (label, init) => {
    try {
      const res = await fetch('/ipc/js_log?json', init);
      await log('ipc ' + label + ' ' + res.status);
    } catch (e) {
      await log('ipc ' + label + ' failed');
    }
  };
  await ipc('get', { method: 'GET' });
  await ipc('post', { method: 'POST', body: JSON.stringify({ msg: 'ipc reached' }) });

  const raw = window.webkit.messageHandlers;
  await log('raw number ' + (await outcome(raw.tavrin.postMessage(42))));
  await log('raw show ' + (await outcome(raw.tavrinWindow.postMessage({ op: 'show' }))));
  await log('raw setSize ' + (await outcome(raw.tavrinWindow.postMessage({ op: 'setSize', arg: null }))));

  // An event whose payload would break out of a careless script.
  const tricky = 'q"uote\' </script><script>' + LEAK('payload') + '</script> \u2028 \u2029 ${x} \\';
  const received = new Promise((resolve) => api.listen('tn-test', (e) => resolve(e.payload)));
  await invoke('open_external', { url: tricky });
  const payload = await received;
  await log('event equal ' + (payload === tricky));

  // Navigation away from the page is refused; the page stays.
  location.href = 'data:text/html,' + encodeURIComponent('<script>' + LEAK('navigated') + '<\/script>');
  await sleep(300);
  location.href = 'http://127.0.0.1:9/';
  await sleep(300);
  await log('still here ' + location.href);
}

// --- window -----------------------------------------------------------------

async function windowSteps(folder) {
  api.window.onResized((e) => log('resized ' + e.payload.width + ' ' + e.payload.height));
  await log('before ' + innerWidth + ' ' + innerHeight);
  await invoke('app_layout');
  for (let i = 0; i < 200 && innerWidth < 1100; i++) await sleep(10);
  await log('layout ' + innerWidth + ' ' + innerHeight + ' ' + screen.availWidth + ' ' + screen.availHeight);
  await waitFor(folder, 'reveal');
  await invoke('app_ready');
  await log('ready');
  for (const step of ['fs1', 'fs2', 'fs3']) {
    await waitFor(folder, step);
    await log(step + ' ' + (await outcome(invoke('set_fullscreen_smooth', { on: step !== 'fs3' }))));
  }
  await waitFor(folder, 'restore');
  await api.window.unmaximize();
  for (let i = 0; i < 100 && (await api.window.isMaximized()); i++) await sleep(10);
  await sleep(200);
  await log('restored ' + screenX + ' ' + screenY + ' ' + outerWidth + ' ' + outerHeight);
  // A press on the page starts moving the window, as the title bar's drag
  // area does.
  document.addEventListener('mousedown', () => api.window.startDragging(), { once: true });
  await log('drag armed');
  await waitFor(folder, 'moved');
  await sleep(100);
  await log('moved ' + screenX + ' ' + screenY);
  await waitFor(folder, 'close');
  await log('closing');
  api.window.close();
}

async function gate(folder) {
  await invoke('app_layout');
  await waitFor(folder, 'ready');
  await invoke('app_ready');
  await log('ready');
}

async function plain() {
  await invoke('app_layout');
  await invoke('app_ready');
  await log('ready');
}

async function fonts(folder) {
  await plain();
  const res = await fetch('/font/0');
  await log('font0 ' + (await sha256(await res.arrayBuffer())));
}

// --- timings ----------------------------------------------------------------

async function timings(folder) {
  await plain();
  for (let i = 0; i < 20; i++) await invoke('startup_new');
  let t = performance.now();
  for (let i = 0; i < 1000; i++) await invoke('startup_new');
  await log('time small-command ' + (performance.now() - t) / 1000);
  // A command that has no body yet: the time is the transfer's alone.
  const big = new Uint8Array(8 << 20);
  t = performance.now();
  await invoke('autosave', big).catch(() => {});
  await log('time post-8mib ' + (performance.now() - t));
  t = performance.now();
  await invoke('read_file_bytes', { path: folder + '/big.bin' });
  await log('time reply-8mib ' + (performance.now() - t));
  t = performance.now();
  await Promise.all([...Array(9).keys()].map((i) => fetch('/font/' + i).then((r) => r.arrayBuffer())));
  await log('time get-9-fonts ' + (performance.now() - t));
  await log('timings done');
}

async function bridge(folder) {
  await routes(folder);
  await commands(folder);
  await bytes(folder);
  await refusals(folder);
}

// The close request waits for the page: the first is kept once the test
// says so, the second lets the window close.
async function closeGuard(folder) {
  await plain();
  let asked = 0;
  await api.window.onCloseRequested(async (event) => {
    asked += 1;
    const n = asked;
    await log('close asked ' + n);
    if (n === 1) {
      await waitFor(folder, 'keep');
      event.preventDefault();
      await log('close kept');
    }
  });
  await log('guard armed');
}

const scenarios = { bridge, window: windowSteps, gate, plain, fonts, timings, closeguard: closeGuard };

(async () => {
  const script = await invoke('startup_edit');
  const [name, folder] = script.split(' ');
  const run = scenarios[name];
  if (!run) {
    await log('unknown scenario ' + name);
    return;
  }
  if (name === 'bridge') await plain();
  try {
    await run(folder);
  } catch (e) {
    await log('scenario failed ' + e);
  }
  await log('done ' + name);
})();
