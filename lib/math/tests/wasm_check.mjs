// Runs the formula reader and writer check built for wasm32: it must import
// nothing and every check must pass.
//   node wasm_check.mjs math_wasm_check.wasm
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
assert.deepEqual(WebAssembly.Module.imports(module), [], 'the formula code must not import anything');
const instance = new WebAssembly.Instance(module, {});
const line = instance.exports.math_check();
assert.equal(line, 0, `wasm_check.cpp: check on line ${line} failed in the engine module`);
console.log('ok   math checks in wasm32');
