// Shared loading of the test modules built for wasm32 (formula_wasm.mjs,
// render_wasm.mjs): the module instantiated with no imports, bytes copied
// into buffers from its alloc export, and faces handed over.
import { readFileSync } from 'node:fs';

// The exports of the module at `wasmPath` (called `what` in the error when it
// imports anything) and copy(bytes) -> the address of a buffer from
// exports[alloc] holding them.
export function instantiate(wasmPath, what, alloc) {
  const module = new WebAssembly.Module(readFileSync(wasmPath));
  const imports = WebAssembly.Module.imports(module);
  if (imports.length !== 0) throw new Error(`${what} must not import anything: ${JSON.stringify(imports)}`);
  const x = new WebAssembly.Instance(module, {}).exports;
  const copy = (bytes) => {
    const at = x[alloc](bytes.length);
    new Uint8Array(x.memory.buffer, at, bytes.length).set(bytes);
    return at;
  };
  return { x, copy };
}

// Hands each face ({ family, bold, italic, path }) to
// addFace(family, family_len, bold, italic, bytes, bytes_len), in order.
export function addFaces(copy, addFace, faces) {
  for (const { family, bold, italic, path } of faces) {
    const name = new TextEncoder().encode(family);
    const bytes = readFileSync(path);
    const nameAt = copy(name);
    const bytesAt = copy(bytes);
    addFace(nameAt, name.length, bold ? 1 : 0, italic ? 1 : 0, bytesAt, bytes.length);
  }
}
