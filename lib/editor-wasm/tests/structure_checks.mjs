// The module checks of the structure calls: family and seeded random
// scripts whose module transcripts must equal the native ones, on every
// fixture and on generated documents, and the JSON answers on a table too
// large for them.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { bgLines, runLine } from './module_exports.mjs';
import { structureFamilyScript, structureScript } from './structure_scripts.mjs';

const JSON_LIMIT = 16 << 20;
// The answers that grow with a table's cells or columns, each after the
// call that gives it something to answer.
const JSON_EXPORTS = [['tn_select_all', 'tn_sel_rects'], ['tn_set_caret\ti:3', 'tn_table_guides'], ['tn_set_caret\ti:3', 'tn_all_table_guides']];

// A JSON answer of a transcript line: within the limit, and JSON.
function jsonOf(line) {
  const text = line.slice(line.indexOf('\tt:') + 3);
  assert.ok(text.length <= JSON_LIMIT, `${line.slice(0, 40)}: ${text.length} bytes`);
  return JSON.parse(text);
}

export async function runStructureChecks({ check, instantiate, module, selftest, table, fonts, fixtureDir, runnerPath, runBoth, comparable }) {
  const prefix = (path) => [...fonts, ...bgLines(), 'tn_build_fonts', `tn_open\tfile:${path}`];
  const dir = mkdtempSync(join(tmpdir(), 'tn-structure-'));
  try {
    const generated = [1, 2].map((seed) => {
      const path = join(dir, `generated-${seed}.udf`);
      execFileSync(runnerPath, ['--generate', path, '3', String(seed)]);
      return path;
    });
    const inputs = [...comparable.map((f) => join(fixtureDir, f)), ...generated];

    await check('structure family scripts: the module\'s transcripts equal the native ones', async () => {
      for (const path of inputs) await runBoth(`${path} structure`, structureFamilyScript(prefix(path)));
      await runBoth('blank structure', structureFamilyScript([...fonts, 'tn_build_fonts', 'tn_new']));
    });
    await check('seeded random structure scripts: the module\'s transcripts equal the native ones', async () => {
      for (const [k, path] of inputs.entries()) await runBoth(`${path} structure seed ${k + 1}`, structureScript(prefix(path), 500 + k, 60));
    });

    // 2,000 columns over 20 rows: a few kilobytes of cells in the file, two
    // megabytes of rectangles. Every JSON answer stays within the limit; with
    // a limit below its size (the self-test module's switch) it is "[]".
    const wide = join(dir, 'wide.udf');
    execFileSync(runnerPath, ['--generate-wide', wide, '2000', '20']);
    await check('a table of 2,000 columns: JSON answers stay within the limit, no trap', async () => {
      const x = await instantiate(selftest);
      for (const line of prefix(wide)) runLine(x, table, line);
      // Everything selected; then the caret in the table.
      const answers = () => JSON_EXPORTS.map(([before, name]) => {
        runLine(x, table, before);
        return jsonOf(runLine(x, table, name));
      });
      const whole = answers();
      assert.ok(whole[0].length >= 2000 * 20, 'a rectangle per cell');
      assert.equal(whole[1][0].x.length, 2001, 'the caret\'s table');
      assert.equal(whole[2][0].rows.length, 20);
      x.exports.tn_selftest_json_limit(1000);
      assert.deepEqual(answers(), JSON_EXPORTS.map(() => []));
      x.exports.tn_selftest_json_limit(JSON_LIMIT);
      assert.deepEqual(answers(), whole);
      assert.deepEqual(x.logs, []);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
