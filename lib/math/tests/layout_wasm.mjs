// Loads the engine-module build of the typesetter (layout_wasm_module.cpp)
// with DejaVu Math TeX Gyre and Caladea's four faces. Run alone it prints the
// suite digests of both contexts ("Cambria", then "Cambria Math"), one a line
// in decimal, for the native test to compare:
//   node layout_wasm.mjs math_layout_module.wasm TREES
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const kFaces = [
  'dejavu/DejaVuMathTeXGyre.ttf',
  'crosextra/Caladea-Regular.ttf',
  'crosextra/Caladea-Italic.ttf',
  'crosextra/Caladea-Bold.ttf',
  'crosextra/Caladea-BoldItalic.ttf',
];

// The module's exports with the faces added.
export function loadTypesetter(wasmPath) {
  const module = new WebAssembly.Module(readFileSync(wasmPath));
  const imports = WebAssembly.Module.imports(module);
  if (imports.length !== 0) throw new Error(`the typesetter must not import anything: ${JSON.stringify(imports)}`);
  const x = new WebAssembly.Instance(module, {}).exports;
  kFaces.forEach((file, slot) => {
    const bytes = readFileSync(`/usr/share/fonts/truetype/${file}`);
    const at = x.layout_alloc(bytes.length);
    new Uint8Array(x.memory.buffer, at, bytes.length).set(bytes);
    if (x.layout_add_face(slot, at, bytes.length) !== 1) throw new Error(`${file} does not parse in the module`);
  });
  return x;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const x = loadTypesetter(process.argv[2]);
  const trees = Number(process.argv[3]);
  for (const kind of [0, 1]) console.log(BigInt.asUintN(64, x.layout_digest(kind, trees)).toString());
}
