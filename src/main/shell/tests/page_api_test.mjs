// Runs the page API script in a fake window and checks what it sends and
// what the page gets back. Usage: node page_api_test.mjs DIR, where DIR holds
// api.js (message transport), api-http.js (loopback transport), event.js (an
// event script) and payload.json (the payload event.js must deliver).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';

const dir = process.argv[2];
const read = (name) => fs.readFileSync(`${dir}/${name}`, 'utf8');

// Values made inside the fake window have its own prototypes: compare texts.
const same = (actual, expected, message) => assert.equal(JSON.stringify(actual), JSON.stringify(expected), message);

function makeWindow() {
  const sent = [];
  const win = {
    sent,
    console,
    replies: [],
    responses: [],
    webkit: {
      messageHandlers: {
        tavrin: { postMessage: (m) => { sent.push(['message', m]); return win.replies.shift()(); } },
        tavrinWindow: { postMessage: (m) => { sent.push(['window', m]); return win.replies.shift()(); } },
      },
    },
    fetch: async (url, init) => { sent.push(['fetch', url, init]); return win.responses.shift()(); },
  };
  win.window = win;
  return vm.createContext(win);
}

function response(status, type, body) {
  return () => ({
    status,
    headers: { get: (name) => (name.toLowerCase() === 'content-type' ? type : null) },
    text: async () => body,
    arrayBuffer: async () => new TextEncoder().encode(body).buffer,
  });
}

async function rejection(promise) {
  try {
    await promise;
  } catch (e) {
    return e;
  }
  assert.fail('resolved');
}

// --- script messages ----------------------------------------------------------
{
  const w = makeWindow();
  vm.runInContext(read('api.js'), w);
  const { invoke, listen } = w.__TAVRIN__;

  w.replies.push(() => Promise.resolve('{"b":1,"a":[true,null]}'));
  assert.equal(JSON.stringify(await invoke('startup_info', { x: 1 })), '{"b":1,"a":[true,null]}');
  same(w.sent.pop(), ['message', { name: 'startup_info', args: '{"x":1}' }]);

  w.replies.push(() => Promise.resolve('null'));
  await invoke('close_document');
  assert.equal(w.sent.pop()[1].args, '{}', 'no arguments: an empty object');

  w.replies.push(() => Promise.reject(new Error('invalid args `id` for command `doc_state`: …')));
  assert.equal(await rejection(invoke('doc_state', { id: 1.5 })), 'invalid args `id` for command `doc_state`: …');

  assert.equal(await rejection(invoke(42)), 'komut adı metin olmalı');
  assert.equal(typeof (await rejection(invoke('x', { big: 1n }))), 'string', 'unserialisable arguments');

  // A byte reply goes to ipc/ with the JSON arguments.
  w.responses.push(response(200, 'application/octet-stream', 'DATA'));
  const bytes = await invoke('read_file_bytes', { path: '/tmp/a.udf' });
  assert.equal(bytes.byteLength, 4);
  const [, url, init] = w.sent.pop();
  assert.equal(url, '/ipc/read_file_bytes?json');
  assert.equal(init.method, 'POST');
  assert.equal(init.body, '{"path":"/tmp/a.udf"}');

  // A byte body goes to ipc/ as it is; the page's own fetch, replaced later,
  // is not the one used.
  w.fetch = () => assert.fail('a replaced fetch was used');
  w.responses.push(response(200, 'application/json', '3'));
  const body = vm.runInContext('new Uint8Array([1, 2, 3])', w);
  assert.equal(await invoke('stash_doc', body), 3);
  const sentBody = w.sent.pop();
  assert.equal(sentBody[1], '/ipc/stash_doc');
  assert.equal(sentBody[2].body, body);

  w.responses.push(response(422, 'text/plain; charset=utf-8', 'kaydetme yolu boş'));
  assert.equal(await rejection(invoke('save_udf_bytes', body)), 'kaydetme yolu boş');
  w.responses.push(response(403, null, ''));
  assert.equal(await rejection(invoke('autosave', body)), 'ipc isteği reddedildi (403)');
  w.responses.push(() => { throw new TypeError('Load failed'); });
  assert.equal(await rejection(invoke('autosave', body)), 'ipc isteği başarısız: Load failed');

  // Window operations.
  w.replies.push(() => Promise.resolve('true'));
  assert.equal(await w.__TAVRIN__.window.isMaximized(), true);
  same(w.sent.pop(), ['window', { op: 'isMaximized', arg: null }]);
  w.replies.push(() => Promise.resolve('null'));
  await w.__TAVRIN__.window.setFullscreen(1);
  same(w.sent.pop(), ['window', { op: 'setFullscreen', arg: true }]);
  for (const missing of ['show', 'hide', 'setSize', 'setPosition', 'center']) {
    assert.equal(w.__TAVRIN__.window[missing], undefined, missing);
  }

  // Events: the payload arrives as data, listeners can stop.
  const got = [];
  const stop = await listen('tn-test', (e) => got.push(e));
  vm.runInContext(read('event.js'), w);
  assert.equal(got.length, 1);
  assert.equal(got[0].event, 'tn-test');
  assert.equal(got[0].payload, JSON.parse(read('payload.json')));
  assert.equal(w.leaked, undefined, 'nothing of the payload ran');
  stop();
  vm.runInContext(read('event.js'), w);
  assert.equal(got.length, 1);

  // The close request: native is told once that the page watches it; the
  // handlers run (and are awaited) in turn, and one preventDefault keeps
  // the window, else native destroys it.
  const close = () => vm.runInContext('window.__TAVRIN_EMIT__("tavrin://close-requested", null)', w);
  w.sent.length = 0;
  const settle = () => new Promise((resolve) => setTimeout(resolve, 10));
  w.replies.push(() => Promise.resolve('null'));
  const order = [];
  let keep = true;
  const stopFirst = await w.__TAVRIN__.window.onCloseRequested(async (e) => {
    await settle();
    order.push('first');
    if (keep) e.preventDefault();
  });
  same(w.sent.pop(), ['window', { op: 'watchClose', arg: true }]);
  const stopSecond = await w.__TAVRIN__.window.onCloseRequested(() => { order.push('second'); });
  assert.equal(w.sent.length, 0, 'watched once');
  w.replies.push(() => Promise.resolve('null'));
  close();
  await settle();
  await settle();
  same(order, ['first', 'second']);
  same(w.sent.pop(), ['window', { op: 'closeKept', arg: null }]);
  keep = false;
  w.replies.push(() => Promise.resolve('null'));
  close();
  await settle();
  await settle();
  same(w.sent.pop(), ['window', { op: 'destroy', arg: null }]);
  stopFirst();
  assert.equal(w.sent.length, 0);
  w.replies.push(() => Promise.resolve('null'));
  stopSecond();
  same(w.sent.pop(), ['window', { op: 'watchClose', arg: false }]);
  assert.equal(await rejection(w.__TAVRIN__.window.onCloseRequested(1)), 'dinleyici bir işlev olmalı');

  // The API cannot be replaced or changed by the page.
  vm.runInContext('window.__TAVRIN__ = 1; try { window.__TAVRIN__.invoke = 2; } catch (e) {}', w);
  assert.equal(typeof w.__TAVRIN__.invoke, 'function');
  assert.throws(() => vm.runInContext('"use strict"; window.__TAVRIN__ = 1;', w));
}

// --- loopback transport ---------------------------------------------------------
{
  const w = makeWindow();
  vm.runInContext(read('api-http.js'), w);
  w.responses.push(response(200, 'application/json', 'true'));
  assert.equal(await w.__TAVRIN__.invoke('startup_new'), true);
  const [, url, init] = w.sent.pop();
  assert.equal(url, '/ipc/startup_new?json');
  assert.equal(init.body, '{}');
  assert.equal(await rejection(w.__TAVRIN__.window.isMaximized()), 'pencere yok');
}

console.log('ok');
