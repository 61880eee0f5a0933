// Loads the engine-module build of the page renderer (render_wasm_module.cpp)
// with the faces of render_faces.txt, the background modules given and a UDF
// file. Run alone it prints, for each scale given (96 dpi when none) and
// each page, a line "SCALE PAGE HASH": the scale as given, the page from 1
// and the FNV-1a 64 hash of the whole page's pixels, which the native test
// compares with its own rendering:
//   node render_wasm.mjs snapshot_render_wasm.wasm FILE.udf [SCALE...]
//        [--module REFERENCE IMAGE_FILE]...
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { addFaces, instantiate } from './wasm_load.mjs';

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

// The module's exports, with the faces added, the modules ({ reference,
// path } of an image file) registered and the UDF file laid out.
export function loadRenderer(wasmPath, udfPath, modules = []) {
  const { x, copy } = instantiate(wasmPath, 'the renderer', 'render_alloc');
  addFaces(copy, x.render_add_face, faces());
  for (const { reference, path } of modules) {
    const text = new TextEncoder().encode(reference);
    const bytes = readFileSync(path);
    const textAt = copy(text);
    const bytesAt = copy(bytes);
    if (x.render_register_module(textAt, text.length, bytesAt, bytes.length) !== 1) {
      throw new Error(`the module ${reference} was not registered`);
    }
  }
  const udf = readFileSync(udfPath);
  const pageCount = x.render_open(copy(udf), udf.length);
  if (pageCount === 0) throw new Error(`${udfPath} does not open in the module`);
  return { exports: x, pageCount };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const scales = [];
  const modules = [];
  for (let i = 4; i < process.argv.length; ++i) {
    if (process.argv[i] === '--module') {
      modules.push({ reference: process.argv[i + 1], path: process.argv[i + 2] });
      i += 2;
    } else {
      scales.push(process.argv[i]);
    }
  }
  if (scales.length === 0) scales.push(String(kDpi96));
  const { exports: x, pageCount } = loadRenderer(process.argv[2], process.argv[3], modules);
  const lines = [];
  for (const scale of scales) {
    const value = Number(scale);
    for (let page = 0; page < pageCount; ++page) {
      const hash = x.render_region(page, value, 0, x.render_page_rows(value), 1);
      lines.push(`${scale} ${page + 1} ${BigInt.asUintN(64, hash).toString(16).padStart(16, '0')}`);
    }
  }
  console.log(lines.join('\n'));
}
