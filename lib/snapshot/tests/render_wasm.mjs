// Loads the engine-module build of the page renderer (render_wasm_module.cpp)
// with the faces of render_faces.txt and a UDF file. Run alone it prints the
// FNV-1a 64 hash of the first page's pixels at 96 dpi, which the native test
// compares with its own rendering:
//   node render_wasm.mjs snapshot_render_wasm.wasm FILE.udf
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const here = dirname(fileURLToPath(import.meta.url));
export const kDpi96 = 96 / 72;

export function faces() {
  return readFileSync(join(here, 'render_faces.txt'), 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('#'))
    .map((line) => {
      const [family, bold, italic, file] = line.split('|');
      return { family, bold: bold === '1', italic: italic === '1', path: `/usr/share/fonts/truetype/${file}` };
    });
}

// The module's exports, with the faces added and the UDF file laid out.
export function loadRenderer(wasmPath, udfPath) {
  const module = new WebAssembly.Module(readFileSync(wasmPath));
  const imports = WebAssembly.Module.imports(module);
  if (imports.length !== 0) throw new Error(`the renderer must not import anything: ${JSON.stringify(imports)}`);
  const x = new WebAssembly.Instance(module, {}).exports;
  const copy = (bytes) => {
    const at = x.render_alloc(bytes.length);
    new Uint8Array(x.memory.buffer, at, bytes.length).set(bytes);
    return at;
  };
  for (const face of faces()) {
    const family = new TextEncoder().encode(face.family);
    const bytes = readFileSync(face.path);
    const familyAt = copy(family);
    const bytesAt = copy(bytes);
    x.render_add_face(familyAt, family.length, face.bold ? 1 : 0, face.italic ? 1 : 0, bytesAt, bytes.length);
  }
  const udf = readFileSync(udfPath);
  const pageCount = x.render_open(copy(udf), udf.length);
  if (pageCount === 0) throw new Error(`${udfPath} does not open in the module`);
  return { exports: x, pageCount };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { exports: x } = loadRenderer(process.argv[2], process.argv[3]);
  const hash = x.render_region(0, kDpi96, 0, x.render_page_rows(kDpi96), 1);
  console.log(BigInt.asUintN(64, hash).toString(16).padStart(16, '0'));
}
