// Starts the tarvek-lsp language server for PIC assembly files and connects
// it to VS Code. Plain CommonJS: the folder is the extension as it is.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

const LANGUAGE_ID = 'tarvek-asm';
// The same files in Microchip's dialect: their own colours, the same server.
const MICROCHIP_LANGUAGE_ID = 'tarvek-asm-microchip';
// As many first lines as the server looks at to guess a document's syntax.
const GUESS_LINES = 100;

let client;

// The statement words that only Microchip's dialect has, as the server
// looks for them (assembler/microchip_lines.cpp): a "#" line of its
// preprocessor, LIST with an option, include <file> or a bare name, or one
// of its own directives, as the statement word (after a label in column 0
// or not).
const HASH_LINE = /^[ \t\f\v\r]*#[ \t\f\v\r]*(include|define|undefine|ifdef|ifndef|if|else|endif|elif)(?![A-Za-z0-9_.])/i;
const WORD = '(?:processor|radix|errorlevel|cblock|endc|__config|__idlocs|__maxram|__badram|bankisel|pageselw|messg|nolist|noexpand)(?![A-Za-z0-9_.])';
const LIST = 'list[ \\t\\f\\v\\r]+[A-Za-z0-9_.]+[ \\t\\f\\v\\r]*=';
const INCLUDE = 'include(?:[ \\t\\f\\v\\r]+[<A-Za-z0-9_.]|<)';
const STATEMENT = `(?:${WORD}|${LIST}|${INCLUDE})`;
const DIALECT_LINE = new RegExp(
  `^(?:[ \\t\\f\\v\\r]*${STATEMENT}|[A-Za-z0-9_.]+(?::[ \\t\\f\\v\\r]*|[ \\t\\f\\v\\r]+)${STATEMENT})`,
  'i',
);

function isMicrochipLine(line) {
  return HASH_LINE.test(line) || DIALECT_LINE.test(line);
}

// 'tarvek' or 'microchip': the setting when it names one, else a guess
// from the document's first lines.
function documentSyntax(text, setting) {
  if (setting === 'tarvek' || setting === 'microchip') return setting;
  const lines = text.split('\n', GUESS_LINES);
  return lines.some(isMicrochipLine) ? 'microchip' : 'tarvek';
}

function syntaxSetting() {
  const value = vscode.workspace.getConfiguration('tarvek').get('syntax', null);
  return typeof value === 'string' && value.trim() ? value.trim().toLowerCase() : null;
}

// The server command and its initialization options from the settings.
function serverSettings() {
  const settings = vscode.workspace.getConfiguration('tarvek');
  const command = settings.get('serverPath', 'tarvek-lsp').trim() || 'tarvek-lsp';
  const device = settings.get('device', '').trim();
  const initializationOptions = device ? { device } : {};
  const syntax = syntaxSetting();
  if (syntax) initializationOptions.syntax = syntax;
  return { command, initializationOptions };
}

// Gives a document of either language the one its syntax has, so that it
// is coloured as the server reads it.
function chooseLanguage(document) {
  if (document.languageId !== LANGUAGE_ID && document.languageId !== MICROCHIP_LANGUAGE_ID) return undefined;
  const wanted = documentSyntax(document.getText(), syntaxSetting()) === 'microchip' ? MICROCHIP_LANGUAGE_ID : LANGUAGE_ID;
  if (document.languageId === wanted) return undefined;
  return vscode.languages.setTextDocumentLanguage(document, wanted);
}

function activate(context) {
  const { command, initializationOptions } = serverSettings();
  const serverOptions = { command, args: [], transport: TransportKind.stdio };
  const clientOptions = {
    documentSelector: [LANGUAGE_ID, MICROCHIP_LANGUAGE_ID].flatMap((language) => [
      { scheme: 'file', language },
      { scheme: 'untitled', language },
    ]),
    initializationOptions,
    // tarvek.syntax reaches the server as it changes.
    synchronize: { configurationSection: 'tarvek' },
  };
  client = new LanguageClient('tarvek', 'tarvek-lsp', serverOptions, clientOptions);
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('tarvek.serverPath') || event.affectsConfiguration('tarvek.device')) {
        vscode.window.showInformationMessage('tarvek: reload the window to restart tarvek-lsp with the new settings.');
      }
      if (event.affectsConfiguration('tarvek.syntax')) vscode.workspace.textDocuments.forEach(chooseLanguage);
    }),
    vscode.workspace.onDidOpenTextDocument(chooseLanguage),
  );
  vscode.workspace.textDocuments.forEach(chooseLanguage);
  return client.start().catch((error) => {
    vscode.window.showErrorMessage(
      `tarvek: could not start the language server '${command}' (${error.message || error}). ` +
        'Set tarvek.serverPath to the tarvek-lsp program.',
    );
  });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, serverSettings, documentSyntax, isMicrochipLine };
