// Instantiates the built engine modules with Node and checks the calling
// conventions and the exports from the page's side.
//   node module_test.mjs editor_wasm.wasm editor_wasm_selftest.wasm \
//        editor_wasm_script SOURCE_DIR
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { run as runExportChecks } from './module_exports.mjs';
import { run as runFormulaChecks } from './formula_exports.mjs';

const [modulePath, selftestPath, runnerPath, sourceDir] = process.argv.slice(2);
let failures = 0;

async function check(name, fn) {
  const start = Date.now();
  try {
    await fn();
    console.log(`ok   ${name} (${Date.now() - start} ms)`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}\n     ${e.stack || e}`);
  }
}

function compile(path) {
  return new WebAssembly.Module(readFileSync(path));
}

async function instantiate(module) {
  const logs = [];
  let memory = null;
  const instance = await WebAssembly.instantiate(module, {
    env: {
      host_log(ptr, len) {
        logs.push(new TextDecoder().decode(new Uint8Array(memory.buffer, ptr, len)));
      },
    },
  });
  memory = instance.exports.memory;
  instance.exports.tn_init();
  return { exports: instance.exports, logs, mem: () => new Uint8Array(instance.exports.memory.buffer) };
}

function unpack(packed) {
  const v = BigInt.asUintN(64, packed);
  return { ptr: Number(v >> 32n), len: Number(v & 0xffffffffn) };
}

function callText(x, exportName, text) {
  const bytes = new TextEncoder().encode(text);
  const ptr = x.exports.tn_alloc(bytes.length);
  x.mem().set(bytes, ptr);
  const { ptr: rp, len: rl } = unpack(x.exports[exportName](ptr, bytes.length));
  x.exports.tn_free(ptr, bytes.length);
  const out = new TextDecoder().decode(x.mem().slice(rp, rp + rl));
  x.exports.tn_free(rp, rl);
  return out;
}

for (const path of [modulePath, selftestPath]) {
  await check(`${path.split('/').pop()}: imports exactly env.host_log`, () => {
    const imports = WebAssembly.Module.imports(compile(path));
    assert.deepEqual(imports, [{ module: 'env', name: 'host_log', kind: 'function' }]);
  });
  await check(`${path.split('/').pop()}: exports memory, layout markers and tn_ functions only`, () => {
    for (const e of WebAssembly.Module.exports(compile(path))) {
      const allowed = e.name === 'memory' || e.name === '__data_end' || e.name === '__heap_base' || e.name.startsWith('tn_');
      assert.ok(allowed, `unexpected export ${e.name}`);
    }
    const names = WebAssembly.Module.exports(compile(path)).map((e) => e.name);
    for (const n of ['memory', '__data_end', '__heap_base', 'tn_init', 'tn_alloc', 'tn_free']) assert.ok(names.includes(n), `missing ${n}`);
  });
}

const selftest = compile(selftestPath);

await check('tn_alloc(0) answers 1 and freeing it does nothing', async () => {
  const x = await instantiate(selftest);
  assert.equal(x.exports.tn_alloc(0), 1);
  x.exports.tn_free(1, 0);
  x.exports.tn_free(0, 0);
});

await check('alloc, write, free round trip; buffers are zero-filled', async () => {
  const x = await instantiate(selftest);
  const sizes = [1, 7, 64, 4096, 1 << 20];
  const ptrs = sizes.map((n) => {
    const p = x.exports.tn_alloc(n);
    assert.ok(p > 1);
    assert.ok(x.mem().subarray(p, p + n).every((b) => b === 0));
    x.mem().fill(0xab, p, p + n);
    return p;
  });
  // Buffers do not overlap: each still holds its own bytes after the others were written.
  ptrs.forEach((p, i) => assert.ok(x.mem().subarray(p, p + sizes[i]).every((b) => b === 0xab)));
  ptrs.forEach((p, i) => x.exports.tn_free(p, sizes[i]));
  // Freed memory is reused: a long series of alloc/free does not grow memory.
  const before = x.exports.memory.buffer.byteLength;
  for (let i = 0; i < 2000; i++) x.exports.tn_free(x.exports.tn_alloc(1 << 16), 1 << 16);
  assert.equal(x.exports.memory.buffer.byteLength, before);
});

await check('a text export round-trips through the packed result', async () => {
  const x = await instantiate(selftest);
  for (const text of ['', 'a', 'Çağrı ışığı "tırnak" \\ ters', '𝔘𝔇𝔉 ve\tsekme\nsatır']) {
    const json = JSON.parse(callText(x, 'tn_selftest_echo', text));
    assert.equal(json.text, text);
    assert.equal(json.scalars, [...text].length);
  }
  // Invalid UTF-8 is decoded leniently: one U+FFFD per maximal invalid subsequence.
  const bad = new Uint8Array([0x61, 0xff, 0x62, 0xe2, 0x82, 0x63]);
  const ptr = x.exports.tn_alloc(bad.length);
  x.mem().set(bad, ptr);
  const { ptr: rp, len: rl } = unpack(x.exports.tn_selftest_echo(ptr, bad.length));
  const json = JSON.parse(new TextDecoder().decode(x.mem().slice(rp, rp + rl)));
  assert.equal(json.text, 'a\ufffdb\ufffdc');
});

await check('a panic reports its message through host_log, then traps', async () => {
  const x = await instantiate(selftest);
  assert.throws(() => x.exports.tn_selftest_panic(), WebAssembly.RuntimeError);
  assert.equal(x.logs.length, 1);
  assert.match(x.logs[0], /sınama: bilerek durduruldu/);
});

await check('a negative allocation traps after reporting', async () => {
  const x = await instantiate(selftest);
  assert.throws(() => x.exports.tn_alloc(-5), WebAssembly.RuntimeError);
  assert.match(x.logs.join('\n'), /negatif/);
});

await runExportChecks({ check, compile, instantiate, modulePath, selftestPath, runnerPath, sourceDir });
await runFormulaChecks({ check, compile, instantiate, modulePath, selftestPath, runnerPath, sourceDir });

if (failures) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
