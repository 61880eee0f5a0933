// Runs the editor check built for wasm32: it must import nothing, every check
// must pass, and the property seed must end with the same content.xml bytes
// as the native program gives.
//   node wasm_check.mjs editor_core_wasm_check.wasm editor_core_seed_xml
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));
assert.deepEqual(WebAssembly.Module.imports(module), [], 'the editor check must not import anything');
const instance = new WebAssembly.Instance(module, {});
const line = instance.exports.editor_core_check();
assert.equal(line, 0, `wasm_check.cpp: check on line ${line} failed in the engine module`);

const start = instance.exports.editor_core_xml();
const size = instance.exports.editor_core_xml_size();
const wasmXml = Buffer.from(new Uint8Array(instance.exports.memory.buffer, start, size));
const nativeXml = execFileSync(process.argv[3], ['5'], { maxBuffer: 64 << 20 });
assert.ok(nativeXml.length > 1000, 'the native program wrote the document');
assert.ok(wasmXml.equals(nativeXml), 'the module and the native program end the seed with different content.xml');
const typingStart = instance.exports.editor_core_typing_xml();
const typingSize = instance.exports.editor_core_typing_xml_size();
const wasmTyping = Buffer.from(new Uint8Array(instance.exports.memory.buffer, typingStart, typingSize));
const nativeTyping = execFileSync(process.argv[3], ['5', 'typing'], { maxBuffer: 64 << 20 });
assert.ok(nativeTyping.length > 1000, 'the native program wrote the typed document');
assert.ok(wasmTyping.equals(nativeTyping), 'the typing seed ends with different content.xml in the module');
const wasmTrace = BigInt.asUintN(64, instance.exports.editor_core_caret_trace()).toString(16).padStart(16, '0');
const nativeTrace = execFileSync(process.argv[3], ['5', 'caret']).toString();
assert.equal(wasmTrace, nativeTrace, 'the caret property seed moves differently in the module');
// The history's own count for 500 one-paragraph changes of a 60-page
// document, and how far the module's memory grew meanwhile.
const before = instance.exports.memory.buffer.byteLength;
const historyBytes = instance.exports.editor_core_history_bytes(60);
const grown = instance.exports.memory.buffer.byteLength - before;
assert.ok(historyBytes > 0, 'the budget kept all 500 entries of the 60-page document');
assert.ok(historyBytes < 32 << 20, `the history holds ${historyBytes} bytes`);
console.log(`ok   500 entries on 60 pages in wasm32: history ${(historyBytes / 1048576).toFixed(2)} MiB, ` +
            `memory grew ${(grown / 1048576).toFixed(1)} MiB`);
console.log(`ok   editor_core checks in wasm32 (${size} and ${typingSize} bytes of content.xml as natively, caret trace ${wasmTrace})`);
