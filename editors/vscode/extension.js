// Starts the tarvek-lsp language server for PIC assembly files and connects
// it to VS Code. Plain CommonJS: the folder is the extension as it is.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

const LANGUAGE_ID = 'tarvek-asm';

let client;

// The server command and its initialization options from the settings.
function serverSettings() {
  const settings = vscode.workspace.getConfiguration('tarvek');
  const command = settings.get('serverPath', 'tarvek-lsp').trim() || 'tarvek-lsp';
  const device = settings.get('device', '').trim();
  return { command, initializationOptions: device ? { device } : {} };
}

function activate(context) {
  const { command, initializationOptions } = serverSettings();
  const serverOptions = { command, args: [], transport: TransportKind.stdio };
  const clientOptions = {
    documentSelector: [
      { scheme: 'file', language: LANGUAGE_ID },
      { scheme: 'untitled', language: LANGUAGE_ID },
    ],
    initializationOptions,
  };
  client = new LanguageClient('tarvek', 'tarvek-lsp', serverOptions, clientOptions);
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('tarvek.serverPath') || event.affectsConfiguration('tarvek.device')) {
        vscode.window.showInformationMessage('tarvek: reload the window to restart tarvek-lsp with the new settings.');
      }
    }),
  );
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

module.exports = { activate, deactivate, serverSettings };
