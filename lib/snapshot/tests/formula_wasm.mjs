// Loads the engine-module build of the formula images (formula_wasm_module.cpp)
// with the faces of the formula tests. Run alone it prints the digest as 16
// hexadecimal digits, which the native test compares with its own:
//   node formula_wasm.mjs snapshot_formula_wasm.wasm
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const kFaces = [
  ['Cambria', false, false, 'crosextra/Caladea-Regular.ttf'],
  ['Cambria', false, true, 'crosextra/Caladea-Italic.ttf'],
  ['Cambria', true, false, 'crosextra/Caladea-Bold.ttf'],
  ['Cambria', true, true, 'crosextra/Caladea-BoldItalic.ttf'],
  ['Cambria Math', false, false, 'dejavu/DejaVuMathTeXGyre.ttf'],
];

export function loadFormulas(wasmPath) {
  const module = new WebAssembly.Module(readFileSync(wasmPath));
  const imports = WebAssembly.Module.imports(module);
  if (imports.length !== 0) throw new Error(`the module must not import anything: ${JSON.stringify(imports)}`);
  const x = new WebAssembly.Instance(module, {}).exports;
  const copy = (bytes) => {
    const at = x.formula_alloc(bytes.length);
    new Uint8Array(x.memory.buffer, at, bytes.length).set(bytes);
    return at;
  };
  for (const [family, bold, italic, file] of kFaces) {
    const name = new TextEncoder().encode(family);
    const bytes = readFileSync(`/usr/share/fonts/truetype/${file}`);
    const nameAt = copy(name);
    const bytesAt = copy(bytes);
    x.formula_add_face(nameAt, name.length, bold ? 1 : 0, italic ? 1 : 0, bytesAt, bytes.length);
  }
  return x;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const x = loadFormulas(process.argv[2]);
  console.log(BigInt.asUintN(64, x.formula_digest()).toString(16).padStart(16, '0'));
}
