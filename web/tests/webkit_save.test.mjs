// The real program on WebKitGTK, end to end, on a display of the test's own
// (Xvfb with openbox): a fixture opens from the command line, xdotool types a
// Turkish sentence and presses Ctrl+S, and the file on disk holds it (read by
// Python's zipfile, checked by xmllint and reopened by the engine); then more
// typing and a close request: the question box comes, Enter answers
// "Kaydet", the file is saved again and the window closes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { contentXml, documentText } from './engine_harness.mjs';
import { eventually, sleep, startDesktop } from './desktop.mjs';

const APP = process.env.TAVRIN_APP;
const RUNNER = process.env.TAVRIN_SCRIPT_RUNNER;
const FIXTURE = process.env.TAVRIN_FIXTURE;
const ARTEFACTS = process.env.TAVRIN_ARTEFACTS || tmpdir();

// The text of the document's body as the engine reads it back.
function reopenedText(file) {
  const script = join(tmpdir(), `tn-reopen-${process.pid}.script`);
  const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
  writeFileSync(script, [
    `tn_add_font\tt:${hex('times new roman')}\ti:0\ti:0\tfile:/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf`,
    'tn_build_fonts', `tn_open\tfile:${file}`, 'tn_select_all', 'tn_selected_text',
  ].join('\n') + '\n');
  const out = execFileSync(RUNNER, [script]).toString().split('\n');
  assert.equal(out.find((l) => l.startsWith('tn_open\t')), 'tn_open\ti:0', out.join('\n'));
  return out.find((l) => l.startsWith('tn_selected_text\t')) || '';
}

// content.xml of the saved file through Python's zipfile, and xmllint's word.
function checkWithPythonAndXmllint(file, root) {
  const xml = join(root, 'content.xml');
  const py = spawnSync('/usr/bin/python3', ['-c',
    'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nopen(sys.argv[2], "wb").write(z.read("content.xml"))',
    file, xml]);
  assert.equal(py.status, 0, py.stderr.toString());
  const lint = spawnSync('xmllint', ['--noout', xml]);
  assert.equal(lint.status, 0, lint.stderr.toString());
  return readFileSync(xml, 'utf8');
}

test('WebKitGTK: a typed sentence is saved by Ctrl+S, and closing asks and saves', async (tc) => {
  const desk = await startDesktop('tn-webkit-save-');
  const { root } = desk;
  const doc = join(root, 'dilekçe örneği.udf');
  copyFileSync(FIXTURE, doc);
  try {
    const app = desk.launch(APP, [doc], {});
    const exited = new Promise((resolve) => app.on('exit', (code, signal) => resolve({ code, signal })));
    const lines = desk.lines;
    const ready = await eventually(() => lines().some((l) => /^belge hazır: .*dilekçe örneği\.udf/.test(l)) &&
      lines().some((l) => l.startsWith('pencere gösterildi: ')), 120000);
    assert.ok(ready, 'not ready:\n' + lines().join('\n') + '\n' + desk.stderr);

    const shot = join(ARTEFACTS, 'webkit-save.png');
    const { id, shown, colour } = await desk.showWindow(shot);
    assert.ok(id, 'window not found');
    assert.ok(shown, 'page not on the screen: ' + colour);
    const xdo = desk.xdo;
    const typeSlowly = (text) => desk.typeSlowly(text, 250);
    const chord = (mod, key) => desk.chord(mod, key, 250);
    const saves = () => lines().filter((l) => l.startsWith('kaydedildi: ')).length;

    // a press on the page gives the view the keyboard focus; Ctrl+Home puts
    // the caret at the start of the document
    xdo('mousemove', '--window', id, '640', '300', 'click', '1');
    await sleep(1000);
    await chord('Control_L', 'Home');
    const first = 'Çağrı gönüllü işçiye ödendi. ';
    await typeSlowly(first);
    await chord('Control_L', 's');
    assert.ok(await eventually(() => saves() >= 1, 60000), 'no save traced:\n' + lines().join('\n'));
    for (const l of lines().filter((x) => x.startsWith('kaydedildi: '))) tc.diagnostic(l);

    const xml = checkWithPythonAndXmllint(doc, root);
    assert.ok(documentText(xml).startsWith(first), 'the saved text begins with the sentence: ' + documentText(xml).slice(0, 80));
    assert.ok(documentText(contentXml(readFileSync(doc))).startsWith(first));
    assert.ok(reopenedText(doc).startsWith('tn_selected_text\tt:' + first), 'the engine reads the sentence back');

    // more text, then the window's close request (openbox closes on Alt+F4):
    // the page asks; the window stays until Enter answers "Kaydet"
    const second = 'Şube ';
    await typeSlowly(second);
    await sleep(500);
    await chord('Alt_L', 'F4');
    await sleep(3000);
    assert.equal(app.exitCode, null, 'the window waits for the answer');
    desk.shoot(join(ARTEFACTS, 'webkit-save-question.png'));
    xdo('key', 'Return');
    const end = await Promise.race([exited, sleep(60000).then(() => null)]);
    assert.ok(end, 'the window did not close:\n' + lines().join('\n'));
    assert.equal(saves(), 2, lines().join('\n'));
    const again = documentText(checkWithPythonAndXmllint(doc, root));
    assert.ok(again.startsWith(first + second), 'the close saved the rest: ' + again.slice(0, 80));
  } finally {
    desk.stop();
  }
});
