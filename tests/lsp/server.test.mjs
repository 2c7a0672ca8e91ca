// tarvek-lsp driven by the client libraries VS Code's language client is
// built on (vscode-jsonrpc, vscode-languageserver-protocol): every feature
// against the fixtures, then input a careless or hostile client sends.
// The server is the binary named by TARVEK_LSP.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  createProtocolConnection,
  StreamMessageReader,
  StreamMessageWriter,
  PublishDiagnosticsNotification,
  InitializeRequest,
  DidOpenTextDocumentNotification,
  DidChangeTextDocumentNotification,
  DefinitionRequest,
  HoverRequest,
  CompletionRequest,
  DocumentSymbolRequest,
  ReferencesRequest,
  ShutdownRequest,
  ExitNotification,
  ShowMessageNotification,
  DidChangeConfigurationNotification,
  ErrorCodes,
} from 'vscode-languageserver-protocol/node';

const here = path.dirname(fileURLToPath(import.meta.url));
const SERVER = process.env.TARVEK_LSP;
assert.ok(SERVER, 'TARVEK_LSP names the server binary');

// The fixtures, copied to a scratch directory whose listing is compared
// before and after: the server writes nothing.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvek-lsp-'));
for (const name of fs.readdirSync(path.join(here, 'fixtures')))
  fs.copyFileSync(path.join(here, 'fixtures', name), path.join(work, name));
const uri = (name) => pathToFileURL(path.join(work, name)).href;
const text = (name) => fs.readFileSync(path.join(work, name), 'utf8');
const listing = () =>
  fs.readdirSync(work).sort().map((name) => {
    const stat = fs.statSync(path.join(work, name));
    return `${name} ${stat.size} ${stat.mtimeMs}`;
  });
const before_listing = listing();

// A server and a connection to it, with the diagnostics it publishes.
// Every server started, until it exits: a test that fails before it closes
// its session leaves the server running, and the runner would wait for it.
const running = new Set();
function start(args) {
  const child = spawn(SERVER, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  running.add(child);
  child.on('exit', () => running.delete(child));
  return child;
}
after(() => {
  for (const child of running) child.kill();
});

class Session {
  constructor() {
    this.process = start(['--stdio']);
    this.exited = new Promise((resolve) => this.process.on('exit', (code) => resolve(code)));
    this.reader = new StreamMessageReader(this.process.stdout);
    this.connection = createProtocolConnection(this.reader, new StreamMessageWriter(this.process.stdin));
    this.diagnostics = new Map();
    this.shown = [];  // window/showMessage texts
    this.connection.onNotification(ShowMessageNotification.type, (params) => this.shown.push(params.message));
    this.waiters = [];
    this.connection.onNotification(PublishDiagnosticsNotification.type, (params) => {
      this.diagnostics.set(params.uri, params);
      this.waiters = this.waiters.filter((w) => !w(params));
    });
    this.connection.listen();
  }

  async initialize(options = {}) {
    return this.connection.sendRequest(InitializeRequest.type, {
      processId: process.pid,
      rootUri: pathToFileURL(work).href,
      capabilities: {},
      initializationOptions: options,
    });
  }

  // The next diagnostics for `u` that satisfy `accept` (the latest ones
  // when they already do).
  diagnosticsFor(u, accept = () => true) {
    const now = this.diagnostics.get(u);
    if (now && accept(now)) return Promise.resolve(now.diagnostics);
    return new Promise((resolve) =>
      this.waiters.push((params) => {
        if (params.uri !== u || !accept(params)) return false;
        resolve(params.diagnostics);
        return true;
      }),
    );
  }

  open(name, body = text(name), version = 1) {
    this.diagnostics.delete(uri(name));
    this.connection.sendNotification(DidOpenTextDocumentNotification.type, {
      textDocument: { uri: uri(name), languageId: 'tarvek', version, text: body },
    });
    return this.diagnosticsFor(uri(name));
  }

  request(type, name, line, character, extra = {}) {
    return this.connection.sendRequest(type, {
      textDocument: { uri: uri(name) },
      position: { line, character },
      ...extra,
    });
  }

  async close() {
    await this.connection.sendRequest(ShutdownRequest.type);
    this.connection.sendNotification(ExitNotification.type);
    const code = await this.exited;
    this.connection.dispose();
    return code;
  }
}

// The position of the `nth` occurrence of `word` on the line that
// contains `marker` (0-based line and UTF-16 column, as the protocol has them).
function at(name, marker, word = marker, nth = 0) {
  const lines = text(name).split('\n');
  const line = lines.findIndex((l) => l.includes(marker));
  assert.ok(line >= 0, `${marker} in ${name}`);
  let column = -1;
  for (let i = 0; i <= nth; i++) column = lines[line].indexOf(word, column + 1);
  assert.ok(column >= 0, `${word} on line ${line} of ${name}`);
  return { line, character: column };
}

const range = (start, length) => ({
  start,
  end: { line: start.line, character: start.character + length },
});

describe('features', () => {
  let s;
  before(async () => {
    s = new Session();
    await s.initialize();
    await s.open('main.asm');
  });
  after(async () => {
    assert.equal(await s.close(), 0);
  });

  test('a clean program gets an empty list of messages', async () => {
    assert.deepEqual(await s.diagnosticsFor(uri('main.asm')), []);
  });

  test('messages: an error on its token, a warning on its label, an open block with its related place', async () => {
    const diagnostics = await s.open('broken.asm');
    const find = (words) => diagnostics.find((d) => d.message.includes(words));
    const extra = find('Extraneous characters');
    assert.equal(extra.severity, 1);
    assert.deepEqual(extra.range, range(at('broken.asm', 'nop     extra', 'extra'), 5));
    const late = find('Label not in the beginning');
    assert.equal(late.severity, 2);
    assert.deepEqual(late.range, range(at('broken.asm', 'late'), 4));
    const open = find('not terminated by ENDIF');
    assert.equal(open.range.start.line, at('broken.asm', 'if 1').line);
    assert.equal(open.relatedInformation.length, 1);
    assert.equal(open.relatedInformation[0].location.uri, uri('broken.asm'));
    // The related place: the last line, where the input ended.
    assert.equal(open.relatedInformation[0].location.range.start.line, text('broken.asm').trimEnd().split('\n').length - 1);
    assert.equal(diagnostics.length, 3);
  });

  test('a warning of the bank checks names the instruction that set the bits', async () => {
    const source = '        device  pic16f877a\n        include "p16f877a.inc"\n        org     0\n' +
      '        bsf     STATUS, RP0\n        clrf    PORTB\n        goto    $\n';
    const [warning] = await s.open('bank.asm', source);
    assert.equal(warning.severity, 2);
    assert.match(warning.message, /bank 1 selected/);
    assert.equal(warning.range.start.line, 4);
    assert.equal(warning.relatedInformation[0].location.uri, uri('bank.asm'));
    assert.deepEqual(warning.relatedInformation[0].location.range,
      { start: { line: 3, character: 8 }, end: { line: 3, character: 'bsf     STATUS, RP0'.length + 8 } });
  });

  test('each message marks the word it is about, or its whole line', async () => {
    // [line, the text the range covers, the message]
    const cases = [
      ['        movlw   300', 'movlw   300', '8-bit literal out of range'],
      ['        bsf     PORTX, 1', 'PORTX', "Undefined symbol 'PORTX'"],
      ['x       equ     y + 1', 'y', "Undefined symbol 'y'"],
      ['dup     nop', 'dup', "Multiply defined symbol 'dup'"],
      ['   lbl  nop', 'lbl', 'Label not in the beginning of a line'],
      ['        config  FOSC=ZZ', '=ZZ', 'No FOSC=ZZ in PIC16F877A; settings: LP, XT, HS, EXTRC'],
      ['        goto    nowhere', 'goto    nowhere', "Undefined label 'nowhere'"],
      // Columns in UTF-16 code units: an emoji is two of them and four bytes.
      ['z       equ     streq("\u{1F600}\u00e9", "x") + bad_name', 'bad_name', "Undefined symbol 'bad_name'"],
      // A line longer than the assembler's line buffer (254 bytes) is read
      // in two pieces, the second as a line of its own: "ng long long ...",
      // a syntax error, found while its third word is read. The server maps
      // the piece back to the editor's line (and the lines after it to theirs).
      ['; ' + 'long '.repeat(80), 'long', 'Syntax error'],
    ];
    const source = '        device  pic16f877a\n        org     0\ndup     nop\n' + cases.map((c) => c[0]).join('\n') + '\n';
    const lines = source.split('\n');
    const diagnostics = await s.open('ranges.asm', source);
    const long = diagnostics.find((d) => d.message === 'Syntax error');
    assert.equal(long.range.start.character, 254 + 'ng long '.length);
    const seen = diagnostics.map((d) => {
      assert.equal(d.range.start.line, d.range.end.line);
      return [lines[d.range.start.line], lines[d.range.start.line].slice(d.range.start.character, d.range.end.character), d.message];
    });
    assert.deepEqual(seen.sort(), cases.sort());
  });

  test('an edit is analysed again: the messages follow the text', async () => {
    const fixed = text('broken.asm').replace('nop     extra', 'nop').replace('  late', 'late');
    const next = s.diagnosticsFor(uri('broken.asm'), (p) => p.version === 2);
    s.connection.sendNotification(DidChangeTextDocumentNotification.type, {
      textDocument: { uri: uri('broken.asm'), version: 2 },
      contentChanges: [{ text: fixed }],
    });
    const diagnostics = await next;
    assert.deepEqual(diagnostics.map((d) => d.message), ['conditional assembly not terminated by ENDIF']);
    // An incremental change: the ENDIF that closes the block.
    const lines = fixed.split('\n');
    const last = lines.length - 1;
    const closed = s.diagnosticsFor(uri('broken.asm'), (p) => p.version === 3);
    s.connection.sendNotification(DidChangeTextDocumentNotification.type, {
      textDocument: { uri: uri('broken.asm'), version: 3 },
      contentChanges: [{ range: { start: { line: last, character: 0 }, end: { line: last, character: 0 } }, text: '        endif\n' }],
    });
    assert.deepEqual(await closed, []);
  });

  test('an .inc file is analysed on its own until an open source includes it', async () => {
    const alone = await s.open('lib.inc', 'x       equ     y + 1\n');
    assert.deepEqual(alone.map((d) => d.message), ["Undefined symbol 'y'"]);
    const fixed = s.diagnosticsFor(uri('lib.inc'), (p) => p.diagnostics.length === 0);
    assert.deepEqual(await s.open('uses_lib.asm', 'y       equ     1\n        include "lib.inc"\n'), []);
    assert.deepEqual(await fixed, []);
    // Its names are then those of the including source.
    const y = await s.request(DefinitionRequest.type, 'lib.inc', 0, 17);
    assert.equal(y.uri, uri('uses_lib.asm'));
  });

  test('go to definition: label, EQU, SET in force, macro, local name, INCLUDE file', async () => {
    const cases = [
      // [what, line marker, word at the cursor, file of the definition, line marker there, name there]
      ['label', 'goto    start', 'start', 'main.asm', 'start:', 'start'],
      ['EQU', 'movwf   count', 'count', 'main.asm', 'count   equ', 'count'],
      ['SET in force', 'movlw   speed', 'speed', 'main.asm', 'speed   set     speed + 1', 'speed'],
      ['macro', '        twice', 'twice', 'defs.inc', 'twice   macro', 'twice'],
      ['local name', 'goto    =loop', 'loop', 'main.asm', '=loop   decfsz', 'loop'],
      ['the same local name in another block', 'second block', 'loop', 'main.asm', 'decfsz  ticks', 'loop'],
    ];
    for (const [what, marker, word, file, target, name] of cases) {
      const location = await s.request(DefinitionRequest.type, 'main.asm', at('main.asm', marker, word).line,
        at('main.asm', marker, word).character + 1);
      assert.equal(location.uri, uri(file), what);
      assert.deepEqual(location.range, range(at(file, target, name), name.length), what);
    }
    // The SET used by the second SET is the first one.
    const first = await s.request(DefinitionRequest.type, 'main.asm', ...Object.values(at('main.asm', 'speed + 1', 'speed', 1)));
    assert.deepEqual(first.range, range(at('main.asm', 'speed   set     3'), 5));
    // An INCLUDE's file name leads to the file, the user's or the shipped one.
    const defs = await s.request(DefinitionRequest.type, 'main.asm', ...Object.values(at('main.asm', '"defs.inc"', 'defs')));
    assert.equal(defs.uri, uri('defs.inc'));
    const shipped = await s.request(DefinitionRequest.type, 'main.asm', ...Object.values(at('main.asm', 'p16f877a.inc', 'p16f877a')));
    assert.match(shipped.uri, /\/include\/p16f877a\.inc$/);
    // A register name leads into that file.
    const status = await s.request(DefinitionRequest.type, 'main.asm', ...Object.values(at('main.asm', 'bsf     STATUS', 'STATUS')));
    assert.equal(status.uri, shipped.uri);
  });

  test('hover: a symbol\'s value, a register\'s address and bank, a mnemonic\'s operands and encoding', async () => {
    const show = async (marker, word) =>
      (await s.request(HoverRequest.type, 'main.asm', ...Object.values(at('main.asm', marker, word)))).contents.value;
    assert.match(await show('movwf   count', 'count'), /count.*equ.*0x20/);
    assert.match(await show('movlw   speed', 'speed'), /speed.*set.*0x4\b/);
    assert.match(await show('goto    start', 'start'), /start.*label.*0x0\b/);
    assert.match(await show('clrf    TRISB', 'TRISB'), /register 0x86, bank 1/);
    assert.match(await show('bsf     STATUS, RP0', 'RP0'), /bit 5 of STATUS/);
    const movwf = await show('movwf   count', 'movwf');
    assert.match(movwf, /operands: f\b/);
    assert.match(movwf, /00 0000 1fff ffff/);
    assert.match(await show('bsf     STATUS', 'bsf'), /01 01bb bfff ffff/);
  });

  test('a register file for another device, or included before DEVICE: the message on the INCLUDE line', async () => {
    const other = '        device  pic16f628a\n        include "p16f877a.inc"\n        config  FOSC=HS\n';
    const wrong = await s.open('wrong_device.asm', other);
    assert.equal(wrong.length, 1);
    assert.match(wrong[0].message, /^p16f877a\.inc is for PIC16F877A, but the device is PIC16F628A \(p16f877a\.inc, line \d+\)$/);
    assert.equal(wrong[0].range.start.line, 1);
    assert.equal(wrong[0].range.start.character, '        include "'.length);
    const early = await s.open('early.asm', '        include "p16f628a.inc"\n        device  pic16f628a\n        config  FOSC=HS\n');
    assert.equal(early.length, 1);
    assert.match(early[0].message, /^p16f628a\.inc is for PIC16F628A, but no device is set: put "device pic16f628a" before the INCLUDE/);
    assert.equal(early[0].range.start.line, 0);
  });

  test('hover: pagesel and banksel on the device, high and low, CONFIG fields and settings, the device', async () => {
    assert.deepEqual(await s.open('words.asm'), []);
    const show = async (marker, word) =>
      (await s.request(HoverRequest.type, 'words.asm', ...Object.values(at('words.asm', marker, word)))).contents.value;
    const rows = [
      // [line marker, word, what the text shows]
      ['pagesel far', 'pagesel', /PCLATH bit 3 from address bit 11/],
      ['pagesel far', 'pagesel', /PIC16F628A: 1 page of 2048 words, no words/],
      ['banksel TRISB', 'banksel', /STATUS bit 5 \(RP0\) from address bit 7/],
      ['banksel PORTB', 'banksel', /PIC16F628A: 4 banks of 128 registers, 2 words/],
      ['high(far)', 'high', /bits 8 to 15/],
      ['low(far)', 'low', /bits 0 to 7/],
      ['config  FOSC', 'FOSC', /\*\*FOSC\*\*: CONFIG field of PIC16F628A[^]*settings: .*INTOSCIO/],
      ['config  FOSC', 'INTOSCIO', /\*\*FOSC=INTOSCIO\*\*: 0x0010 in the bits 0x0013/],
      ['config  FOSC', 'WDTE', /\*\*WDTE\*\*: CONFIG field/],
      ['device  pic16f628a', 'pic16f628a', /\*\*PIC16F628A\*\*: 14-bit core[^]*register file: `p16f628a.inc`/],
      ['defined(__16F628A)', '__16F628A', /defined \(as 1\) when the device is PIC16F628A/],
      ['defined(__DEVICE)', '__DEVICE', /the device is PIC16F628A/],
      ['not for __DEVICE', '__DEVICE', /in an ERROR text, its name/],
    ];
    for (const [marker, word, shows] of rows) assert.match(await show(marker, word), shows, `${marker}: ${word}`);
  });

  test('completion: mnemonics, directives, symbols, registers; CONFIG fields and settings', async () => {
    const labels = async (name, line, character) =>
      (await s.request(CompletionRequest.type, name, line, character)).map((item) => item.label);
    const general = await labels('main.asm', at('main.asm', 'movwf   count').line, 8);
    for (const word of ['movlw', 'btfss', 'include', 'endlocal', 'count', 'speed', 'start', 'delay', 'twice', 'TRISB', 'RP0'])
      assert.ok(general.includes(word), word);
    assert.ok(!general.includes('loop'), 'a local name is offered only inside its block');
    const inside = await labels('main.asm', at('main.asm', 'goto    =loop').line, 8);
    assert.ok(inside.includes('loop'));
    const config = at('main.asm', 'config  FOSC');
    const fields = await labels('main.asm', config.line, config.character + 'config  '.length);
    assert.deepEqual(fields.filter((f) => ['FOSC', 'WDTE', 'PWRTE', 'BOREN', 'LVP'].includes(f)).sort(),
      ['BOREN', 'FOSC', 'LVP', 'PWRTE', 'WDTE']);
    assert.ok(!fields.includes('movlw'));
    const settings = await labels('main.asm', config.line, config.character + 'config  FOSC='.length);
    assert.deepEqual(settings.sort(), ['EXTRC', 'HS', 'LP', 'XT']);
  });

  test('document symbols: labels, EQU and SET names, the macro, the LOCAL block with its names', async () => {
    const symbols = await s.connection.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri: uri('main.asm') } });
    const names = symbols.map((x) => x.name);
    for (const name of ['count', 'speed', 'start', 'delay', 'LOCAL']) assert.ok(names.includes(name), name);
    const block = symbols.find((x) => x.name === 'LOCAL');
    assert.deepEqual(block.children.map((x) => x.name), ['=loop']);
    assert.equal(block.range.start.line, at('main.asm', 'delay:  local').line);
    assert.equal(block.range.end.line, at('main.asm', 'endlocal').line);
    await s.open('defs.inc');
    const macros = await s.connection.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri: uri('defs.inc') } });
    assert.equal(macros[0].name, 'twice');
    assert.equal(macros[0].range.end.line, at('defs.inc', 'endm').line);
  });

  test('references: every use of a symbol, in the including file and the macro\'s file', async () => {
    const found = await s.request(ReferencesRequest.type, 'main.asm', ...Object.values(at('main.asm', 'count   equ', 'count')),
      { context: { includeDeclaration: true } });
    const places = found.map((l) => `${path.basename(fileURLToPath(l.uri))}:${l.range.start.line}:${l.range.start.character}`).sort();
    const expected = [
      at('main.asm', 'count   equ'), at('main.asm', 'movwf   count', 'count'), at('main.asm', 'decfsz  count', 'count'),
    ].map((p) => `main.asm:${p.line}:${p.character}`);
    for (const p of expected) assert.ok(places.includes(p), p);
    assert.equal(places.length, expected.length, 'uses inside the macro\'s expansions belong to the call line, not listed');
    // A SET's uses refer to the symbol, whichever SET was in force.
    const speeds = await s.request(ReferencesRequest.type, 'main.asm', ...Object.values(at('main.asm', 'movlw   speed', 'speed')),
      { context: { includeDeclaration: false } });
    assert.equal(speeds.length, 2);
  });
});

describe('settings', () => {
  test('the device setting is looked up as DEVICE looks names up: any case, with or without PIC', async () => {
    for (const name of ['Pic16F84', 'PIC16f84', '16f84', 'pIC16F84']) {
      const s = new Session();
      await s.initialize({ device: name });
      assert.deepEqual(s.shown, [], name);
      assert.deepEqual(await s.open('nodevice.asm'), [], name);
      const hover = await s.request(HoverRequest.type, 'nodevice.asm', ...Object.values(at('nodevice.asm', 'movlw')));
      assert.match(hover.contents.value, /14-bit/);
      assert.equal(await s.close(), 0);
    }
    const s = new Session();
    await s.initialize({ device: 'Pic16x84' });
    assert.equal(s.shown.length, 1);
    assert.match(s.shown[0], /unknown device 'Pic16x84' \(did you mean .*PIC16F84.*\?\)/);
    assert.equal(await s.close(), 0);
  });


  test('the device from initializationOptions serves a source without DEVICE; DEVICE wins over it', async () => {
    const s = new Session();
    await s.initialize({ device: '16F877A' });
    assert.deepEqual(await s.open('nodevice.asm'), []);
    const labels = (await s.request(CompletionRequest.type, 'nodevice.asm', 2, 8)).map((i) => i.label);
    assert.ok(labels.includes('TRISB'));
    // The same source on a session without a device fails.
    const t = new Session();
    await t.initialize();
    const messages = (await t.open('nodevice.asm')).map((d) => d.message).join('\n');
    assert.match(messages, /device/i);
    assert.equal(await t.close(), 0);
    // A source naming another device is assembled for that one.
    const other = '        device  pic16f84a\n' + text('nodevice.asm');
    const own = await s.open('other.asm', other);
    assert.deepEqual(own, []);
    const hover = await s.request(HoverRequest.type, 'other.asm', 3, 9);
    assert.match(hover.contents.value, /14-bit/);
    assert.equal(await s.close(), 0);
  });
});

// Whether the assembler beside the server reads Microchip's dialect yet:
// the end-to-end tests of programs in it wait for that.
function dialectAssembles() {
  const tarvek = path.join(path.dirname(SERVER), 'tarvek');
  if (!fs.existsSync(tarvek)) return false;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvek-dialect-'));
  fs.copyFileSync(path.join(here, 'fixtures', 'dialect.asm'), path.join(dir, 'dialect.asm'));
  const run = spawnSync(tarvek, ['--syntax=microchip', 'dialect.asm'], { cwd: dir });
  fs.rmSync(dir, { recursive: true, force: true });
  return run.status === 0;
}

describe('syntax', () => {
  const isNote = (d) => /Microchip's assembler dialect/.test(d.message);

  test('set to tarvek, a program in the dialect gets one note naming the setting; set to microchip by a change of configuration, none', async () => {
    const s = new Session();
    await s.initialize({ syntax: 'tarvek' });
    assert.deepEqual(s.shown, []);
    const read = await s.open('dialect.asm');
    const notes = read.filter(isNote);
    assert.equal(notes.length, 1, JSON.stringify(read));
    assert.equal(notes[0].severity, 3);
    assert.match(notes[0].message, /set tarvek\.syntax to "microchip"/);
    assert.equal(notes[0].range.start.line, at('dialect.asm', 'list').line);
    s.connection.sendNotification(DidChangeConfigurationNotification.type, { settings: { tarvek: { syntax: 'microchip' } } });
    const again = await s.diagnosticsFor(uri('dialect.asm'), (p) => !p.diagnostics.some(isNote));
    assert.equal(again.filter(isNote).length, 0);
    const hover = await s.request(HoverRequest.type, 'dialect.asm', ...Object.values(at('dialect.asm', 'cblock')));
    assert.match(hover.contents.value, /\*\*CBLOCK\*\* \(directive\)/);
    const labels = (await s.request(CompletionRequest.type, 'dialect.asm', at('dialect.asm', 'skpz').line, 1)).map((i) => i.label);
    for (const word of ['SKPZ', '__CONFIG', 'CBLOCK', 'movlw']) assert.ok(labels.includes(word), word);
    assert.ok(!labels.includes('edata'));
    assert.equal(await s.close(), 0);
  });

  test('unset, the syntax is guessed per document from its first lines', async () => {
    const s = new Session();
    await s.initialize();
    const read = await s.open('dialect.asm');
    assert.equal(read.filter(isNote).length, 0);
    const hover = await s.request(HoverRequest.type, 'dialect.asm', ...Object.values(at('dialect.asm', 'skpz')));
    assert.match(hover.contents.value, /pseudo-instruction/);
    // A document of tarvek's syntax beside it is read as ever.
    const own = await s.open('nodevice.asm');
    assert.ok(own.every((d) => !isNote(d)));
    const labels = (await s.request(CompletionRequest.type, 'nodevice.asm', 2, 8)).map((i) => i.label);
    assert.ok(labels.includes('edata') && !labels.includes('CBLOCK'));
    assert.equal(await s.close(), 0);
  });

  test('an unknown syntax is reported and each document guesses its own', async () => {
    const s = new Session();
    await s.initialize({ syntax: 'gpasm' });
    assert.equal(s.shown.length, 1);
    assert.match(s.shown[0], /unknown syntax "gpasm" \(tarvek or microchip\)/);
    assert.equal((await s.open('dialect.asm')).filter(isNote).length, 0);
    assert.equal(await s.close(), 0);
  });

  test('a program in the dialect: no messages, and definition, hover and outline work from its analysis',
    { skip: dialectAssembles() ? false : 'the assembler does not read Microchip\'s dialect yet' }, async () => {
      const s = new Session();
      await s.initialize({ syntax: 'microchip' });
      assert.deepEqual(await s.open('dialect.asm'), []);
      const use = at('dialect.asm', 'movwf', 'count');
      const found = await s.request(DefinitionRequest.type, 'dialect.asm', use.line, use.character);
      const where = Array.isArray(found) ? found[0] : found;
      assert.equal(where.range.start.line, at('dialect.asm', 'cblock').line + 1);
      const hover = await s.request(HoverRequest.type, 'dialect.asm', use.line, use.character);
      assert.match(hover.contents.value, /\*\*count\*\*.*0xC/);
      const status = at('dialect.asm', '__config', '_WDT_OFF');
      assert.ok(await s.request(HoverRequest.type, 'dialect.asm', status.line, status.character + 1));
      const outline = (await s.connection.sendRequest(DocumentSymbolRequest.type, { textDocument: { uri: uri('dialect.asm') } })).map((x) => x.name);
      for (const name of ['count', 'start', 'loop']) assert.ok(outline.includes(name), name);
      assert.equal(await s.close(), 0);
    });
});

// Raw bytes to the server; each reply is read with vscode-jsonrpc's reader.
class RawSession {
  constructor() {
    this.process = start([]);
    this.exited = new Promise((resolve) => this.process.on('exit', (code) => resolve(code)));
    this.messages = [];
    this.waiters = [];
    this.reader = new StreamMessageReader(this.process.stdout);
    this.reader.listen((message) => {
      this.messages.push(message);
      this.waiters = this.waiters.filter((w) => !w());
    });
  }
  write(bytes) { this.process.stdin.write(bytes); }
  send(object) { this.sendText(JSON.stringify(object)); }
  // A message written out by hand, for numbers JSON.stringify would not give.
  sendText(json) {
    const body = Buffer.from(json, 'utf8');
    this.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
  }
  // The first message (from the start, or after the `from`th) that `accept`s.
  next(accept, from = 0) {
    return new Promise((resolve) => {
      // Each message is looked at once: thousands of them may come.
      let next = from;
      const look = () => {
        for (; next < this.messages.length; next++) {
          if (accept(this.messages[next])) {
            resolve(this.messages[next]);
            return true;
          }
        }
        return false;
      };
      if (!look()) this.waiters.push(look);
    });
  }
  reply(id) { return this.next((m) => m.id === id); }
  async initialize() {
    this.send({ jsonrpc: '2.0', id: 0, method: 'initialize', params: { processId: null, rootUri: null, capabilities: {} } });
    await this.reply(0);
    this.send({ jsonrpc: '2.0', method: 'initialized', params: {} });
  }
  openText(name, body) {
    this.send({ jsonrpc: '2.0', method: 'textDocument/didOpen',
      params: { textDocument: { uri: uri(name), languageId: 'tarvek', version: 1, text: body } } });
  }
  diagnostics(name) {
    return this.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === uri(name));
  }
  async finish() {
    this.send({ jsonrpc: '2.0', id: 999, method: 'shutdown' });
    await this.reply(999);
    this.send({ jsonrpc: '2.0', method: 'exit' });
    return this.exited;
  }
}

describe('bad input', () => {
  test('malformed JSON, wrong messages, unknown methods and unopened documents get error responses', async () => {
    const s = new RawSession();
    const error = (code) => s.next((m) => m.error && m.error.code === code);
    s.write('Content-Length: 8\r\n\r\n{"jsonrp');
    assert.equal((await error(ErrorCodes.ParseError)).id, null);
    s.send({ jsonrpc: '2.0', id: 1, method: 'textDocument/hover', params: {} });
    assert.equal((await s.reply(1)).error.code, ErrorCodes.ServerNotInitialized);
    await s.initialize();
    s.send([1, 2, 3]);
    await error(ErrorCodes.InvalidRequest);
    s.send({ jsonrpc: '2.0', id: 2, params: {} });
    assert.equal((await s.reply(2)).error.code, ErrorCodes.InvalidRequest);
    s.send({ jsonrpc: '2.0', id: 3, method: 'tarvek/noSuchThing', params: {} });
    assert.equal((await s.reply(3)).error.code, ErrorCodes.MethodNotFound);
    s.send({ jsonrpc: '2.0', id: 4, method: 'textDocument/hover',
      params: { textDocument: { uri: uri('never-opened.asm') }, position: { line: 0, character: 0 } } });
    assert.equal((await s.reply(4)).error.code, ErrorCodes.InvalidParams);
    s.openText('main.asm', text('main.asm'));
    s.send({ jsonrpc: '2.0', id: 5, method: 'textDocument/hover', params: { textDocument: { uri: uri('main.asm') } } });
    assert.equal((await s.reply(5)).error.code, ErrorCodes.InvalidParams);
    s.send({ jsonrpc: '2.0', id: 6, method: 'textDocument/definition',
      params: { textDocument: { uri: uri('main.asm') }, position: { line: 'x', character: 0 } } });
    assert.equal((await s.reply(6)).error.code, ErrorCodes.InvalidParams);
    // Numbers no position can be: negative, fractional, beyond 2^31-1
    // (1e300 arrives as a float), also in a change's range, which then
    // leaves the text as it was.
    const badNumbers = ['-1', '4.5', '2147483648', '1e300', '-1e300', '99999999999999999999'];
    let id = 100;
    for (const bad of badNumbers) {
      s.sendText(`{"jsonrpc":"2.0","id":${id},"method":"textDocument/hover",` +
        `"params":{"textDocument":{"uri":"${uri('main.asm')}"},"position":{"line":${bad},"character":0}}}`);
      assert.equal((await s.reply(id)).error?.code, ErrorCodes.InvalidParams, `line ${bad}`);
      id++;
    }
    const outline = async (n) => {
      s.send({ jsonrpc: '2.0', id: n, method: 'textDocument/documentSymbol', params: { textDocument: { uri: uri('main.asm') } } });
      return (await s.reply(n)).result;
    };
    const before = await outline(200);
    assert.ok(before.length > 0);
    for (const bad of badNumbers) {
      s.sendText(`{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"${uri('main.asm')}","version":${bad}},` +
        `"contentChanges":[{"range":{"start":{"line":${bad},"character":0},"end":{"line":0,"character":0}},"text":"junk"}]}}`);
    }
    assert.deepEqual(await outline(201), before);
    // Positions past the end of a line or of the document are no error.
    s.send({ jsonrpc: '2.0', id: 7, method: 'textDocument/hover',
      params: { textDocument: { uri: uri('main.asm') }, position: { line: 100000, character: 100000 } } });
    assert.equal((await s.reply(7)).result, null);
    assert.equal(await s.finish(), 0);
  });

  test('a bad or absurd Content-Length is refused and the server reads on', async () => {
    const s = new RawSession();
    await s.initialize();
    s.write('Content-Length: twelve\r\n\r\n{"x":1}');
    await s.next((m) => m.error && /Content-Length/.test(m.error.message));
    const count = s.messages.length;
    s.write('Content-Length: 99999999999999999999\r\n\r\n');
    await s.next((m) => m.error && /exceeds/.test(m.error.message), count);
    const before = s.messages.length;
    s.write('Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}');
    await s.next((m) => m.error && m.error.message === 'conflicting Content-Length headers', before);
    s.write('Content-Type: application/vscode-jsonrpc\r\n\r\n');
    s.send({ jsonrpc: '2.0', id: 8, method: 'textDocument/documentSymbol', params: { textDocument: { uri: uri('none.asm') } } });
    assert.equal((await s.reply(8)).error.code, ErrorCodes.InvalidParams);
    assert.equal(await s.finish(), 0);
  });

  test('a huge buffer, a self-INCLUDE, an INCLUDE of the server\'s own input and a macro that calls itself are answered', async () => {
    const s = new RawSession();
    await s.initialize();
    // About 10 MB: 200,000 names, then a line with an error.
    let huge = '        device  pic16f877a\n        org     0\nfirst   nop\n';
    for (let i = 0; i < 200000; i++) huge += `name_${i} equ ${i} ; a comment that makes the line longer\n`;
    huge += '        goto    nowhere\n';
    s.openText('huge.asm', huge);
    const hugeDiagnostics = (await s.diagnostics('huge.asm')).params.diagnostics;
    assert.equal(hugeDiagnostics.length, 1);
    assert.equal(hugeDiagnostics[0].range.start.line, 200003);
    s.openText('self.asm', text('self.asm'));
    assert.match((await s.diagnostics('self.asm')).params.diagnostics[0].message, /include/i);
    s.openText('stdin.asm', '        include "/dev/stdin"\n        include "/proc/self/fd/0"\n');
    const stdin = (await s.diagnostics('stdin.asm')).params.diagnostics;
    assert.equal(stdin.length, 2);
    s.openText('loop.asm', 'again   macro\n        again\n        endm\n        again\n');
    assert.ok((await s.diagnostics('loop.asm')).params.diagnostics.length >= 1);
    assert.equal(await s.finish(), 0);
  });

  test('JSON nested a million levels deep, in params, id or jsonrpc, is answered and the server serves on', async () => {
    const s = new RawSession();
    await s.initialize();
    const deep = '['.repeat(1000000) + ']'.repeat(1000000);
    s.sendText(`{"jsonrpc":"2.0","id":10,"method":"tarvek/noSuchThing","params":{"x":${deep}}}`);
    assert.equal((await s.reply(10)).error.code, ErrorCodes.MethodNotFound);
    s.sendText(`{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"x":${deep}}}`);
    const count = s.messages.length;
    s.sendText(`{"jsonrpc":"2.0","id":${deep},"method":"shutdown"}`);
    assert.equal((await s.next((m) => m.error, count)).error.code, ErrorCodes.InvalidRequest);
    s.sendText(`{"jsonrpc":${deep},"id":11,"method":"shutdown"}`);
    assert.equal((await s.reply(11)).error.code, ErrorCodes.InvalidRequest);
    s.openText('main.asm', text('main.asm'));
    s.send({ jsonrpc: '2.0', id: 12, method: 'textDocument/documentSymbol', params: { textDocument: { uri: uri('main.asm') } } });
    assert.ok((await s.reply(12)).result.length > 0);
    assert.equal(await s.finish(), 0);
  });

  test('the end of input without shutdown ends the server', async () => {
    const s = new RawSession();
    await s.initialize();
    s.process.stdin.end();
    assert.equal(await s.exited, 1);
  });
});

// Input that once froze the server, each with a bound on its answer that
// any machine meets with the server as it is, and that the server as it
// was (diagnostics compared with every earlier one, a whole copy of a
// document per edit and of every document per analysis, every document
// analysed per save, an INCLUDE opened with waiting, pseudo-files read to
// their end) missed by far: minutes, or for ever. In a scratch directory
// of their own.
describe('big and hostile input stays answered', () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvek-lsp-hostile-'));
  const at_ = (name) => pathToFileURL(path.join(scratch, name)).href;
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  // `promise`, or a failure after `seconds` (times TARVEK_LSP_TIME_SCALE,
  // which a build with sanitizers sets: it runs the server some ten times
  // slower).
  const scale = Number(process.env.TARVEK_LSP_TIME_SCALE) || 1;
  function within(seconds, what, promise) {
    seconds *= scale;
    let timer;
    const limit = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer within ${seconds} s`)), seconds * 1000);
    });
    return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
  }
  const open = (s, name, body, version = 1) =>
    s.send({ jsonrpc: '2.0', method: 'textDocument/didOpen',
      params: { textDocument: { uri: at_(name), languageId: 'tarvek', version, text: body } } });
  const published = (s, name, version, from = 0) =>
    s.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === at_(name) &&
      (version === undefined || m.params.version === version), from).then((m) => m.params.diagnostics);
  const change = (s, name, version, changes) =>
    s.send({ jsonrpc: '2.0', method: 'textDocument/didChange',
      params: { textDocument: { uri: at_(name), version }, contentChanges: changes } });
  // A session that ends at the end of the test, answered or not.
  async function session(body) {
    const s = new RawSession();
    try {
      await s.initialize();
      await body(s);
      assert.equal(await within(30, 'shutdown', s.finish()), 0);
    } finally {
      s.process.kill('SIGKILL');
    }
  }

  test('40,000 warnings: the first 1,000 and a count of the rest, keystroke after keystroke', () => session(async (s) => {
    // Each ORG 0 and word after the first overlaps the one before.
    let source = '        device  pic16f877a\n        config  FOSC=XT, WDTE=OFF, LVP=OFF\n';
    for (let i = 0; i < 40000; i++) source += '        org     0\n        incf    0x20, 1\n';
    open(s, 'warnings.asm', source);
    const first = await within(30, 'the first analysis', published(s, 'warnings.asm', 1));
    assert.equal(first.length, 1001);
    assert.equal(first[1000].message, '38999 more messages not shown (at most 1000 per file)');
    assert.equal(first[1000].severity, 2);
    // Where the rest begins: the 1,001st overlap, on its ORG's word.
    assert.equal(first[1000].range.start.line, 2 + 2 * 1001 + 1);
    for (let version = 2; version <= 4; version++) {
      change(s, 'warnings.asm', version, [{ range: { start: { line: 2, character: 0 }, end: { line: 2, character: 0 } }, text: ' ' }]);
      assert.equal((await within(20, `keystroke ${version}`, published(s, 'warnings.asm', version))).length, 1001);
    }
    // The bank checks' warnings: one for each of 8,191 words.
    open(s, 'banks.asm', '        device  pic16f877a\n        config  FOSC=XT, WDTE=OFF, LVP=OFF\n        org     0\n' +
      '        movwf   0xA0\n'.repeat(8191));
    const banks = await within(20, 'the bank checks', published(s, 'banks.asm', 1));
    assert.equal(banks.length, 1001);
    assert.equal(banks[1000].message, '7191 more messages not shown (at most 1000 per file)');
  }));

  test('an INCLUDE file swapped for a named pipe again and again never blocks the server', () => session(async (s) => {
    fs.writeFileSync(path.join(scratch, 'race.inc'), '        nop\n');
    // As fast as renames go, so that the pipe lands between any look at
    // the name and the open that follows it.
    const swapper = spawn('python3', ['-c', `
import os
while True:
    try:
        os.mkfifo('race.fifo')
    except FileExistsError:
        pass
    os.replace('race.fifo', 'race.inc')
    with open('race.tmp', 'w') as f:
        f.write('        nop\\n')
    os.replace('race.tmp', 'race.inc')
`], { cwd: scratch, stdio: 'ignore' });
    try {
      const body = (n) => `        device  pic16f877a\n        config  FOSC=XT, WDTE=OFF, LVP=OFF\n        org     0\n        include "race.inc"\n        movlw   ${n}\n`;
      open(s, 'race.asm', body(0));
      await within(20, 'the first analysis', published(s, 'race.asm', 1));
      let found = 0, refused = 0;
      for (let version = 2; version <= 300; version++) {
        change(s, 'race.asm', version, [{ text: body(version % 256) }]);
        const messages = await within(20, `analysis ${version}`, published(s, 'race.asm', version));
        if (messages.some((d) => /Can't open include file/.test(d.message))) refused++;
        else found++;
      }
      assert.ok(found > 0, 'the file was never read');
    } finally {
      swapper.kill('SIGKILL');
    }
  }));

  test('a pseudo-file that says it is empty and pours out data is stopped at once', () => session(async (s) => {
    open(s, 'pseudo.asm', '        device  pic16f877a\n        include "/proc/self/pagemap"\n        include "/proc/self/status"\n');
    const messages = (await within(20, 'the analysis', published(s, 'pseudo.asm', 1))).map((d) => [d.range.start.line, d.message]);
    assert.deepEqual(messages, [
      [1, "Stopped reading '/proc/self/pagemap' after 0 bytes: the file yields more than its size"],
      [2, "Stopped reading '/proc/self/status' after 0 bytes: the file yields more than its size"],
    ]);
  }));

  test('2,000 one-character edits of a 56 MB document are made in place', () => session(async (s) => {
    const lines = 700000;
    const text = '        device  pic16f877a\n        org     0\n' + ('; ' + 'x'.repeat(76) + '\n').repeat(lines - 2);
    open(s, 'big.asm', text);
    await within(60, 'the first analysis', published(s, 'big.asm', 1));
    // A burst of edits down the document, as a replace-all sends them.
    let version = 1;
    for (let i = 0; i < 2000; i++) {
      const line = 2 + i * 349;
      change(s, 'big.asm', ++version, [{ range: { start: { line, character: 1 }, end: { line, character: 2 } }, text: 'y' }]);
    }
    change(s, 'big.asm', ++version, [{ range: { start: { line: lines - 1, character: 0 }, end: { line: lines - 1, character: 0 } },
      text: '        goto    nowhere\n' }]);
    const messages = await within(30, 'the edits', published(s, 'big.asm', version));
    assert.deepEqual(messages.map((d) => [d.range.start.line, d.message]), [[lines - 1, "Undefined label 'nowhere'"]]);
  }));

  test('a keystroke in a small source that includes a 50 MB file copies neither', () => session(async (s) => {
    fs.writeFileSync(path.join(scratch, 'big.inc'), ('; ' + 'z'.repeat(76) + '\n').repeat(625000));
    const body = (n) => `        device  pic16f877a\n        config  FOSC=XT, WDTE=OFF, LVP=OFF\n        org     0\n        include "big.inc"\n        movlw   ${n}\n`;
    open(s, 'small.asm', body(0));
    await within(20, 'the first analysis', published(s, 'small.asm', 1));
    for (let version = 2; version <= 40; version++) {
      change(s, 'small.asm', version, [{ text: body(version) }]);
      assert.deepEqual(await within(20, `keystroke ${version}`, published(s, 'small.asm', version)), []);
    }
  }));

  test('a save among 4,000 open documents analyses what can see the saved file', () => session(async (s) => {
    const count = 4000;
    const name = (i) => `doc${i}.asm`;
    fs.writeFileSync(path.join(scratch, 'shared.inc'), 'shared  equ     1\n');
    for (let i = 0; i < count; i++)
      open(s, name(i), `        device  pic16f877a\n        org     0\n        movlw   ${i % 256}\n` +
        (i % 400 === 1 ? '        include "shared.inc"\n' : ''));
    await within(60, 'the first analyses', published(s, name(count - 1)));
    open(s, 'shared.inc', 'shared  equ     1\n');
    // Ten saves of a document and ten of the file that ten of them include.
    await within(60, 'twenty saves', (async () => {
      for (let save = 0; save < 20; save++) {
        const from = s.messages.length;
        const target = save % 2 ? name(save) : 'shared.inc';
        s.send({ jsonrpc: '2.0', method: 'textDocument/didSave', params: { textDocument: { uri: at_(target) } } });
        s.send({ jsonrpc: '2.0', id: 5000 + save, method: 'textDocument/documentSymbol', params: { textDocument: { uri: at_(target) } } });
        await s.reply(5000 + save);
        await published(s, target, undefined, from);
      }
    })());
  }));

  test('a device name of 10 MB is echoed cut', async () => {
    const s = new Session();
    try {
      const shown = new Promise((resolve) => s.connection.onNotification('window/showMessage', resolve));
      await within(20, 'initialize', s.initialize({ device: 'pic' + '9'.repeat(10 << 20) }));
      const message = (await within(20, 'the message', shown)).message;
      assert.equal(message, `tarvek-lsp: unknown device 'pic${'9'.repeat(250)}...'`);
      assert.equal(await s.close(), 0);
    } finally {
      s.process.kill('SIGKILL');
    }
  });
});

test('no file is written: the directory is as it was', () => {
  assert.deepEqual(listing(), before_listing);
  fs.rmSync(work, { recursive: true, force: true });
});
