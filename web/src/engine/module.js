// Loading the engine module: the response from the page cache `tn-wasm`
// under the module's stamp (one entry), compiled by streaming, else from its
// bytes; and the export wrapper that stops every call after a trap.
import { trc } from '../trace.js';
import { routeUrl } from './native.js';

export const CACHE_NAME = 'tn-wasm';

// The Cache API keeps only http(s) keys, and the program's own scheme is
// not one: the entry is named by a fixed http address with the stamp.
export function cacheKey(stamp) {
  return 'http://tavrin.localhost/wasm?v=' + encodeURIComponent(stamp);
}

async function fetchModule() {
  const res = await fetch(routeUrl('wasm'));
  if (!res.ok) throw new Error('wasm: HTTP ' + res.status);
  return res;
}

// {res, cached}: the module's response, from the cache when it holds this
// stamp's entry. Any cache failure is traced and falls back to the route.
// The cache is opened while the stamp is still being asked for.
async function moduleResponse(stampAsked) {
  let opening = null;
  try {
    if (typeof caches !== 'undefined' && caches) opening = Promise.resolve(caches.open(CACHE_NAME));
  } catch (e) {
    opening = Promise.reject(e);
  }
  if (opening) opening.catch(() => {});
  const stamp = await stampAsked;
  if (stamp && opening) {
    let res = null;
    try {
      const cache = await opening;
      const key = cacheKey(stamp);
      const hit = await cache.match(key);
      if (hit) return { res: hit, cached: true };
      res = await fetchModule();
      await cache.put(key, res.clone());
      for (const old of await cache.keys()) {
        if (old.url !== key) await cache.delete(old);
      }
      return { res, cached: false };
    } catch (e) {
      trc('wasm önbelleği kullanılamadı: ' + (e && e.message ? e.message : e));
      if (res && !res.bodyUsed) return { res, cached: false };
    }
  }
  return { res: await fetchModule(), cached: false };
}

// The instantiated module: {instance, how} where how is 'stream',
// 'stream-cache' or 'classic'. `stamp`: the module's stamp or a promise of
// it ('' for none: no cache).
export async function loadModule(stamp, imports) {
  const t0 = performance.now();
  const { res, cached } = await moduleResponse(stamp);
  const spare = res.clone();
  try {
    if (typeof WebAssembly.instantiateStreaming !== 'function') throw new Error('akışlı derleme yok');
    const { instance } = await WebAssembly.instantiateStreaming(res, imports);
    trc('wasm hazır (akışlı' + (cached ? '/önbellek' : '') + '): ' + Math.round(performance.now() - t0) + ' ms');
    return { instance, how: cached ? 'stream-cache' : 'stream' };
  } catch (e) {
    const bytes = await spare.arrayBuffer();
    const { instance } = await WebAssembly.instantiate(bytes, imports);
    trc('wasm hazır (klasik): ' + Math.round(performance.now() - t0) + ' ms, ' +
        (bytes.byteLength / 1048576).toFixed(1) + ' MB');
    return { instance, how: 'classic' };
  }
}

// Thrown by every call after the module trapped.
export class ModuleStopped extends Error {
  constructor(name) {
    super('motor durdu: ' + name + ' çağrılmadı');
    this.name = 'ModuleStopped';
  }
}

// The exports behind one gate: the first call that throws from inside the
// module (a trap; a JavaScript type error of the caller's arguments is not
// one) marks the module dead and reports once through onTrap; from then on
// every call throws ModuleStopped without entering the module.
export function wrapExports(raw, onTrap) {
  let dead = false;
  const ex = { isDead: () => dead };
  for (const [name, value] of Object.entries(raw)) {
    if (typeof value !== 'function') {
      ex[name] = value;
      continue;
    }
    ex[name] = (...args) => {
      if (dead) throw new ModuleStopped(name);
      try {
        return value(...args);
      } catch (e) {
        if (e instanceof TypeError) throw e;
        dead = true;
        onTrap(e);
        throw e;
      }
    };
  }
  return ex;
}
