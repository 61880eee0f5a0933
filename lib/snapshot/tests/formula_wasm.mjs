// Loads the engine-module build of the formula images (formula_wasm_module.cpp)
// with the faces of the formula tests. Run alone it prints the digest as 16
// hexadecimal digits, which the native test compares with its own:
//   node formula_wasm.mjs snapshot_formula_wasm.wasm
import { fileURLToPath } from 'node:url';
import { addFaces, instantiate } from './wasm_load.mjs';

const kFaces = [
  ['Cambria', false, false, 'crosextra/Caladea-Regular.ttf'],
  ['Cambria', false, true, 'crosextra/Caladea-Italic.ttf'],
  ['Cambria', true, false, 'crosextra/Caladea-Bold.ttf'],
  ['Cambria', true, true, 'crosextra/Caladea-BoldItalic.ttf'],
  ['Cambria Math', false, false, 'dejavu/DejaVuMathTeXGyre.ttf'],
];

export function loadFormulas(wasmPath) {
  const { x, copy } = instantiate(wasmPath, 'the module', 'formula_alloc');
  addFaces(copy, x.formula_add_face,
    kFaces.map(([family, bold, italic, file]) => ({ family, bold, italic, path: `/usr/share/fonts/truetype/${file}` })));
  return x;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const x = loadFormulas(process.argv[2]);
  console.log(BigInt.asUintN(64, x.formula_digest()).toString(16).padStart(16, '0'));
}
