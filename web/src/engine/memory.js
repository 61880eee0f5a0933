// Bytes and texts across the module boundary: arguments copied into module
// memory and freed after the call, results unpacked from their 64-bit
// (address, length) answer, copied out of a fresh view and freed at once.
export const dec = new TextDecoder();
export const enc = new TextEncoder();

// [address, length] of a packed result, both unsigned.
export function unpack(p) {
  const v = BigInt.asUintN(64, BigInt(p));
  return [Number(v >> 32n) >>> 0, Number(v & 0xffffffffn) >>> 0];
}

export function makeMemory(ex) {
  const view = (addr, len) => new Uint8Array(ex.memory.buffer, addr, len);
  const free = (p, n) => {
    try {
      ex.tn_free(p, n);
    } catch (_) {
      // after a trap nothing can be freed, and the caller's error stands
    }
  };

  // [pointer, length] of a copy of the bytes in module memory.
  function push(bytes) {
    const n = bytes.length;
    const p = ex.tn_alloc(n);
    if (n) view(p, n).set(bytes);
    return [p, n];
  }

  function readOut(p) {
    const [addr, len] = unpack(p);
    const out = len ? view(addr, len).slice() : new Uint8Array(0);
    free(addr, len);
    return out;
  }

  // fn(pointer, length, …) over each text or byte argument, freed afterwards.
  function withArgs(args, fn) {
    const held = [];
    try {
      const flat = [];
      for (const a of args) {
        const [p, n] = push(typeof a === 'string' ? enc.encode(a) : a);
        held.push([p, n]);
        flat.push(p, n);
      }
      return fn(...flat);
    } finally {
      for (const [p, n] of held) free(p, n);
    }
  }

  const text = (p) => dec.decode(readOut(p));
  // A JSON answer, or `fallback` when it is empty or unreadable.
  function json(p, fallback = null) {
    const t = text(p);
    if (!t) return fallback;
    try {
      return JSON.parse(t);
    } catch (_) {
      return fallback;
    }
  }
  return { push, readOut, withArgs, text, json, view };
}
