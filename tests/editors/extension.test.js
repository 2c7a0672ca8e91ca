// The VS Code extension's manifest, and what its client asks VS Code for.
// VS Code itself cannot run here, so extension.js is loaded with stand-ins
// for the two modules it takes from VS Code ('vscode' and the language
// client), which record what it asks for.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Module = require('node:module');

const EXTENSION = path.resolve(__dirname, '..', '..', 'editors', 'vscode');
const manifest = JSON.parse(fs.readFileSync(path.join(EXTENSION, 'package.json'), 'utf8'));
const readJson = (relative) => JSON.parse(fs.readFileSync(path.join(EXTENSION, relative), 'utf8'));

// Loads extension.js afresh with the given user settings (section 'tarvek')
// and a client whose start() resolves or rejects.
// `documents` are the documents open at the start ({languageId, text});
// the languages the extension gives them are recorded in `seen.languages`.
function loadExtension(settings, startError, documents = []) {
  const seen = { keys: [], errors: [], clients: [], languages: [] };
  const vscode = {
    workspace: {
      getConfiguration(section) {
        return {
          get(key, fallback) {
            seen.keys.push(`${section}.${key}`);
            return Object.prototype.hasOwnProperty.call(settings, key) ? settings[key] : fallback;
          },
        };
      },
      onDidChangeConfiguration: () => ({ dispose() {} }),
      onDidOpenTextDocument: () => ({ dispose() {} }),
      textDocuments: documents.map((d) => ({ languageId: d.languageId, getText: () => d.text })),
    },
    languages: {
      setTextDocumentLanguage(document, languageId) {
        seen.languages.push([document.getText(), languageId]);
        return Promise.resolve(document);
      },
    },
    window: {
      showErrorMessage: (text) => seen.errors.push(text),
      showInformationMessage: () => undefined,
    },
  };
  class LanguageClient {
    constructor(id, name, serverOptions, clientOptions) {
      seen.clients.push({ id, name, serverOptions, clientOptions });
    }
    start() {
      return startError ? Promise.reject(startError) : Promise.resolve();
    }
    stop() {
      seen.stopped = true;
      return Promise.resolve();
    }
  }
  const languageClient = { LanguageClient, TransportKind: { stdio: 0, ipc: 1, pipe: 2, socket: 3 } };
  const load = Module._load;
  Module._load = function (request, ...rest) {
    if (request === 'vscode') return vscode;
    if (request === 'vscode-languageclient/node') return languageClient;
    return load.call(this, request, ...rest);
  };
  const file = path.join(EXTENSION, manifest.main);
  delete require.cache[require.resolve(file)];
  try {
    return { extension: require(file), seen, transport: languageClient.TransportKind };
  } finally {
    Module._load = load;
  }
}

async function activate(settings, startError, documents) {
  const loaded = loadExtension(settings, startError, documents);
  await loaded.extension.activate({ subscriptions: [] });
  return loaded;
}

test('the manifest ties the language, the grammar, the configuration and the client together', () => {
  const [language] = manifest.contributes.languages;
  assert.equal(language.id, 'tarvek-asm');
  assert.ok(language.aliases.includes('PIC Assembly (tarvek)'));
  assert.deepEqual([...language.extensions].sort(), ['.asm', '.inc']);
  assert.ok(manifest.activationEvents.includes(`onLanguage:${language.id}`));

  const configuration = readJson(language.configuration);
  assert.equal(configuration.comments.lineComment, ';');
  assert.ok(configuration.brackets.some(([open, close]) => open === '(' && close === ')'));
  const word = new RegExp(configuration.wordPattern, 'g');
  assert.deepEqual('  movwf =loop, PORTB.1 ; x'.match(word), ['movwf', '=loop', 'PORTB.1', 'x']);

  const [grammar] = manifest.contributes.grammars;
  assert.equal(grammar.language, language.id);
  assert.equal(readJson(grammar.path).scopeName, grammar.scopeName);

  assert.ok(fs.existsSync(path.join(EXTENSION, manifest.main)));
  assert.ok(manifest.dependencies['vscode-languageclient']);
});

// The language client declares the oldest VS Code it runs on; the
// extension must not claim an older one.
test('the extension asks for at least the VS Code its language client needs', () => {
  const lock = readJson('package-lock.json');
  const client = lock.packages['node_modules/vscode-languageclient'];
  assert.ok(client, 'vscode-languageclient in editors/vscode/package-lock.json');
  const version = (range) => /(\d+)\.(\d+)\.(\d+)/.exec(range).slice(1).map(Number);
  const ours = version(manifest.engines.vscode);
  const needed = version(client.engines.vscode);
  assert.ok(ours[0] > needed[0] || (ours[0] === needed[0] && (ours[1] > needed[1] || (ours[1] === needed[1] && ours[2] >= needed[2]))),
    `engines.vscode ${manifest.engines.vscode} is older than ${client.engines.vscode}`);
});

test('the client starts tarvek-lsp from PATH over stdio for the language by default', async () => {
  const { seen, transport } = await activate({});
  assert.equal(seen.clients.length, 1);
  const { serverOptions, clientOptions } = seen.clients[0];
  assert.equal(serverOptions.command, 'tarvek-lsp');
  assert.equal(serverOptions.transport, transport.stdio);
  assert.deepEqual(clientOptions.initializationOptions, {});
  // Both languages, tarvek's syntax and Microchip's dialect, go to the one server.
  const languages = new Set(clientOptions.documentSelector.map((selector) => selector.language));
  assert.deepEqual([...languages], manifest.contributes.languages.map((language) => language.id));
  assert.deepEqual(clientOptions.synchronize, { configurationSection: 'tarvek' });
  assert.deepEqual(seen.errors, []);
});

test('the settings choose the server and the fallback device', async () => {
  const cases = [
    [{ serverPath: '/opt/tarvek/bin/tarvek-lsp', device: '16F877A' }, '/opt/tarvek/bin/tarvek-lsp', { device: '16F877A' }],
    [{ serverPath: '  ', device: ' 12F675 ' }, 'tarvek-lsp', { device: '12F675' }],
    [{ device: '' }, 'tarvek-lsp', {}],
  ];
  for (const [settings, command, initializationOptions] of cases) {
    const { seen } = await activate(settings);
    const { serverOptions, clientOptions } = seen.clients[0];
    assert.equal(serverOptions.command, command, JSON.stringify(settings));
    assert.deepEqual(clientOptions.initializationOptions, initializationOptions, JSON.stringify(settings));
    // Every setting the client reads is one the manifest declares, with
    // the default the client assumes.
    const declared = manifest.contributes.configuration.properties;
    for (const key of new Set(seen.keys)) assert.ok(declared[key], `${key} is not declared in package.json`);
  }
  const declared = manifest.contributes.configuration.properties;
  assert.equal(declared['tarvek.serverPath'].default, 'tarvek-lsp');
  assert.equal(declared['tarvek.device'].default, '');
});

test('a server that cannot be started is reported with its name', async () => {
  const { seen } = await activate({ serverPath: '/nowhere/tarvek-lsp' }, new Error('spawn /nowhere/tarvek-lsp ENOENT'));
  assert.equal(seen.errors.length, 1);
  assert.match(seen.errors[0], /\/nowhere\/tarvek-lsp/);
  assert.match(seen.errors[0], /tarvek\.serverPath/);
});

test('deactivate stops the client', async () => {
  const { extension, seen } = await activate({});
  await extension.deactivate();
  assert.equal(seen.stopped, true);
});

test('the second language is Microchip\'s dialect, with its own grammar and the same configuration', () => {
  const [tarvek, microchip] = manifest.contributes.languages;
  assert.equal(microchip.id, 'tarvek-asm-microchip');
  assert.ok(microchip.aliases.includes('PIC Assembly (Microchip dialect)'));
  assert.equal(microchip.extensions, undefined, 'the files are tarvek-asm\'s; the extension moves them');
  assert.equal(microchip.configuration, tarvek.configuration);
  assert.ok(manifest.activationEvents.includes(`onLanguage:${microchip.id}`));
  const grammar = manifest.contributes.grammars.find((g) => g.language === microchip.id);
  assert.equal(readJson(grammar.path).scopeName, grammar.scopeName);
  const setting = manifest.contributes.configuration.properties['tarvek.syntax'];
  assert.deepEqual(setting.enum, ['tarvek', 'microchip', null]);
  assert.equal(setting.default, null);
});

test('tarvek.syntax is passed to the server when set', async () => {
  const cases = [
    [{ syntax: 'microchip' }, { syntax: 'microchip' }],
    [{ syntax: 'Tarvek ', device: '16F84' }, { device: '16F84', syntax: 'tarvek' }],
    [{ syntax: null }, {}],
    [{}, {}],
  ];
  for (const [settings, initializationOptions] of cases) {
    const { seen } = await activate(settings);
    assert.deepEqual(seen.clients[0].clientOptions.initializationOptions, initializationOptions, JSON.stringify(settings));
  }
});

// The lines the server takes for the dialect's, from the assembler's own
// table of them: the extension's guess agrees row by row.
test('the extension guesses a document\'s syntax from the lines the server does', () => {
  const { extension } = loadExtension({});
  const source = fs.readFileSync(path.resolve(__dirname, '..', 'unit', 'microchip_lines_test.cpp'), 'utf8');
  const rows = [...source.matchAll(/^\s*\{("(?:[^"\\]|\\.)*"),\s*(true|false)\},/gm)];
  assert.ok(rows.length > 20);
  for (const [, quoted, dialect] of rows) {
    const line = JSON.parse(quoted).replace(/\n$/, '');
    assert.equal(extension.isMicrochipLine(line), dialect === 'true', JSON.stringify(line));
  }
  const far = '\n'.repeat(100);
  assert.equal(extension.documentSyntax('\tnop\n\tlist p=16f84\n', null), 'microchip');
  assert.equal(extension.documentSyntax(far + '\tcblock 0x20\n', null), 'tarvek');
  assert.equal(extension.documentSyntax(far.slice(1) + '\tcblock 0x20\n', null), 'microchip');
  assert.equal(extension.documentSyntax('\tlist p=16f84\n', 'tarvek'), 'tarvek');
  assert.equal(extension.documentSyntax('\tnop\n', 'microchip'), 'microchip');
});

test('each open document gets the language of its syntax, so that its colours are the server\'s reading', async () => {
  const dialect = '\tlist p=16f628a\n\t#include <p16f628a.inc>\n';
  const own = '\tdevice pic16f84\n\tnop\n';
  const documents = [
    { languageId: 'tarvek-asm', text: dialect },
    { languageId: 'tarvek-asm', text: own },
    { languageId: 'tarvek-asm-microchip', text: own },
    { languageId: 'plaintext', text: dialect },
  ];
  let { seen } = await activate({}, undefined, documents);
  assert.deepEqual(seen.languages, [
    [dialect, 'tarvek-asm-microchip'],
    [own, 'tarvek-asm'],
  ]);
  ({ seen } = await activate({ syntax: 'microchip' }, undefined, documents));
  assert.deepEqual(seen.languages, [
    [dialect, 'tarvek-asm-microchip'],
    [own, 'tarvek-asm-microchip'],
  ]);
  ({ seen } = await activate({ syntax: 'tarvek' }, undefined, documents));
  assert.deepEqual(seen.languages, [
    [own, 'tarvek-asm'],
  ]);
});
