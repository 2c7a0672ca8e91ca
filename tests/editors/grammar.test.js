// The VS Code grammar (editors/vscode/syntaxes/tarvek.tmLanguage.json),
// tokenized with the TextMate engine and the Oniguruma regular expressions
// that VS Code itself uses: the shipped sources read cleanly, and each kind
// of token gets its scope.
'use strict';

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const ROOT = path.resolve(__dirname, '..', '..');
const EXTENSION = path.join(ROOT, 'editors', 'vscode');
const GRAMMAR_PATH = path.join(EXTENSION, 'syntaxes', 'tarvek.tmLanguage.json');
const SCOPE = 'source.tarvek';
const MICROCHIP_GRAMMAR_PATH = path.join(EXTENSION, 'syntaxes', 'microchip.tmLanguage.json');
const MICROCHIP_SCOPE = 'source.tarvek.microchip';

let grammar;
let microchipGrammar;

before(async () => {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      const file = { [SCOPE]: GRAMMAR_PATH, [MICROCHIP_SCOPE]: MICROCHIP_GRAMMAR_PATH }[scopeName];
      return file ? vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file) : null;
    },
  });
  grammar = await registry.loadGrammar(SCOPE);
  assert.ok(grammar, 'the grammar loads');
  microchipGrammar = await registry.loadGrammar(MICROCHIP_SCOPE);
  assert.ok(microchipGrammar, 'the grammar of Microchip\'s dialect loads');
});

// Tokenizes the lines one after the other, as an editor does; each line's
// tokens come with the rule stack left at its end.
function tokenize(lines, by = grammar) {
  let state = vsctm.INITIAL;
  return lines.map((text) => {
    const result = by.tokenizeLine(text, state);
    state = result.ruleStack;
    return { text, tokens: result.tokens, state };
  });
}

// The scopes of the token that holds each character of line.text.
function scopesByCharacter(line) {
  const scopes = [];
  for (const token of line.tokens) {
    for (let i = token.startIndex; i < Math.min(token.endIndex, line.text.length); i++) scopes[i] = token.scopes;
  }
  return scopes;
}

function readLines(file) {
  return fs.readFileSync(file, 'utf8').replace(/\r?\n$/, '').split(/\r?\n/);
}

// The ```asm examples of the language manual, each as a source of its own.
function manualExamples() {
  const examples = [];
  let current = null;
  readLines(path.join(ROOT, 'docs', 'language.md')).forEach((text, index) => {
    if (current === null && /^```asm\s*$/.test(text)) current = { line: index + 2, lines: [] };
    else if (current !== null && /^```/.test(text)) (examples.push(current), (current = null));
    else if (current !== null) current.lines.push(text);
  });
  return examples;
}

function shippedSources() {
  const sources = [];
  for (const name of fs.readdirSync(path.join(ROOT, 'examples')).sort()) {
    if (/\.(asm|inc)$/.test(name)) sources.push({ name: `examples/${name}`, lines: readLines(path.join(ROOT, 'examples', name)) });
  }
  for (const name of ['p16f877a.inc', 'p16f84a.inc', 'p16f628a.inc', 'p12f675.inc', 'p12c508.inc', 'p10f200.inc', 'p16f59.inc']) {
    sources.push({ name: `include/${name}`, lines: readLines(path.join(ROOT, 'include', name)) });
  }
  for (const example of manualExamples()) sources.push({ name: `docs/language.md:${example.line}`, lines: example.lines });
  return sources;
}

// Every regular expression of the grammar, wherever it stands.
function grammarPatterns(node, found = []) {
  if (Array.isArray(node)) node.forEach((item) => grammarPatterns(item, found));
  else if (node && typeof node === 'object') {
    for (const [key, value] of Object.entries(node)) {
      if (['match', 'begin', 'end', 'while'].includes(key) && typeof value === 'string') found.push(value);
      else grammarPatterns(value, found);
    }
  }
  return found;
}

test('every regular expression of the grammars compiles in Oniguruma', () => {
  for (const file of [GRAMMAR_PATH, MICROCHIP_GRAMMAR_PATH]) {
    const raw = JSON.parse(fs.readFileSync(file, 'utf8'));
    const patterns = grammarPatterns(raw);
    assert.ok(patterns.length > 20);
    for (const pattern of patterns) {
      assert.doesNotThrow(() => new oniguruma.OnigScanner([pattern]).dispose(), `pattern ${pattern}`);
    }
  }
});

test('the examples, register files and manual examples read cleanly', () => {
  const sources = shippedSources();
  assert.ok(sources.length >= 15);
  for (const source of sources) {
    tokenize(source.lines).forEach((line, index) => {
      const where = `${source.name}:${index + 1}: ${line.text}`;
      // The tokens cover the line from its first character to its last, in order.
      let at = 0;
      for (const token of line.tokens) {
        assert.equal(token.startIndex, at, where);
        assert.equal(token.scopes[0], SCOPE, where);
        at = token.endIndex;
      }
      assert.ok(at >= line.text.length, where);
      // Nothing is marked invalid, and everything but blanks is recognised.
      const scopes = scopesByCharacter(line);
      for (let i = 0; i < line.text.length; i++) {
        assert.ok(!scopes[i].some((s) => s.startsWith('invalid')), `${where}: column ${i + 1} is marked invalid`);
        if (!/\s/.test(line.text[i])) assert.ok(scopes[i].length > 1, `${where}: column ${i + 1} has no scope`);
      }
      // No construct of a line runs on into the next one.
      assert.equal(line.state.depth, 1, `${where}: a rule is still open at the end of the line`);
    });
  }
});

// Every name that a register file defines with EQU is shown as a constant
// being defined, and its value as a number.
test('register file definitions are constants with numeric values', () => {
  for (const name of ['p16f877a.inc', 'p12c508.inc']) {
    const lines = readLines(path.join(ROOT, 'include', name));
    let definitions = 0;
    tokenize(lines).forEach((line, index) => {
      const m = /^(\w+)(\s+equ\s+)(\S+)/i.exec(line.text);
      if (!m) return;
      definitions++;
      const scopes = scopesByCharacter(line);
      const where = `include/${name}:${index + 1}: ${line.text}`;
      assert.ok(scopes[0].includes('entity.name.constant.tarvek'), where);
      const value = m[1].length + m[2].length;
      assert.ok(scopes[value].some((s) => s.startsWith('constant.numeric')), where);
    });
    assert.ok(definitions > 20, name);
  }
});

// [line, text in the line, scope that every character of the text has]; a
// scope starting with '!' names one that none of them may have. `@n` after
// the text picks its n-th occurrence.
const CASES = [
  // comments
  ['; a comment in the first column', '; a comment in the first column', 'comment.line.semicolon.tarvek'],
  ['        nop             ; after a statement', '; after a statement', 'comment.line.semicolon.tarvek'],
  ['        nop             ; after a statement', 'nop', '!comment'],
  ['        nop             ; movlw 5, "x" and \'y\'', 'movlw 5, "x"', 'comment.line.semicolon.tarvek'],
  // labels
  ['loop    incf    portb,1', 'loop', 'entity.name.label.tarvek'],
  ['start:  bsf     status,5', 'start', 'entity.name.label.tarvek'],
  ['start:  bsf     status,5', ':', 'punctuation.separator.label.tarvek'],
  ['  second: nop', 'second', 'entity.name.label.tarvek'],
  ['third:', 'third', 'entity.name.label.tarvek'],
  ['=wait   decfsz  0x0C,1', '=wait', 'entity.name.label.tarvek'],
  ['        goto    =wait', '=wait', 'variable.other.label.local.tarvek'],
  ['loop:nop', 'nop', 'keyword.other.instruction.tarvek'],
  ['wait\\@  decfsz  0x0C,1', 'wait\\@', 'entity.name.label.tarvek'],
  // a reserved word in the first column is the statement, not a label
  ['nop', 'nop', 'keyword.other.instruction.tarvek'],
  ['ORG     5', 'ORG', 'keyword.other.directive.tarvek'],
  ['ORG     5', 'ORG', '!entity.name'],
  // mnemonics in any letter case
  ['        movlw   0x1F', 'movlw', 'keyword.other.instruction.tarvek'],
  ['        MOVLW   0x1F', 'MOVLW', 'keyword.other.instruction.tarvek'],
  ['        Nop', 'Nop', 'keyword.other.instruction.tarvek'],
  ['loop    DECFSZ  count,F', 'DECFSZ', 'keyword.other.instruction.tarvek'],
  ['        retlw   1, 2, 3', 'retlw', 'keyword.other.instruction.tarvek'],
  // register and bit names are ordinary names, whatever their spelling
  ['loop    incf    portb,1', 'portb', 'variable.other.tarvek'],
  ['        bsf     STATUS, RP0', 'STATUS', 'variable.other.tarvek'],
  ['        bsf     STATUS, RP0', 'STATUS', '!keyword'],
  ['        bsf     STATUS, RP0', 'RP0', '!keyword'],
  ['        bsf     STATUS, RP0', 'RP0', '!constant.language'],
  ['        movwf   OPTION_REG', 'OPTION_REG', '!keyword'],
  ['        movwf   x.nop', 'x.nop', 'variable.other.tarvek'],
  ['        movwf   x.nop', 'nop', '!keyword'],
  ['        clrf    TRIS_A', 'TRIS_A', '!keyword'],
  // destinations
  ['        incf    PORTB, F', 'F', 'constant.language.destination.tarvek'],
  ['        movf    PORTB,W', 'W', 'constant.language.destination.tarvek'],
  ['        movf    PORTB,w', 'w', 'constant.language.destination.tarvek'],
  ['        movf    FW, W', 'FW', '!constant.language'],
  // directives
  ['        org     0x10', 'org', 'keyword.other.directive.tarvek'],
  ['        ORG     0, CODE', 'CODE', 'support.constant.memory.tarvek'],
  ['        org     0x0C, reg       ; registers', 'reg', 'support.constant.memory.tarvek'],
  ['        org     0x0C, reg       ; registers', '; registers', 'comment.line.semicolon.tarvek'],
  ['count   ds      1', 'ds', 'keyword.other.directive.tarvek'],
  ['        edata   "OK", 0x0D', 'edata', 'keyword.other.directive.tarvek'],
  ['        picid   1, 2, 3, 4', 'picid', 'keyword.other.directive.tarvek'],
  ['        device  pic16f84', 'device', 'keyword.other.directive.tarvek'],
  ['        device  pic16f84', 'pic16f84', 'support.constant.device.tarvek'],
  ['        DEVICE  "16F84"', '"16F84"', 'string.quoted.double.tarvek'],
  ['        opt     nolist', 'nolist', 'support.constant.option.tarvek'],
  ['        end', 'end', 'keyword.other.directive.tarvek'],
  ['        config  OSC=HS, WDT=off, PWRT=on', 'config', 'keyword.other.directive.tarvek'],
  ['        config  OSC=HS, WDT=off, PWRT=on', 'OSC', 'variable.parameter.config.tarvek'],
  ['        config  OSC=HS, WDT=off, PWRT=on', 'HS', 'support.constant.config.tarvek'],
  ['        config  OSC=HS, WDT=off, PWRT=on', '=HS', '!variable.other.label.local'],
  ['        config  osc = xt', 'xt', 'support.constant.config.tarvek'],
  ['        pagesel sub', 'pagesel', 'keyword.other.directive.tarvek'],
  ['        BANKSEL 0x86', 'BANKSEL', 'keyword.other.directive.tarvek'],
  ['status  equ     3', 'status', 'entity.name.constant.tarvek'],
  ['status  equ     3', 'equ', 'keyword.other.directive.tarvek'],
  ['STATUS  EQU     0x03', 'EQU', 'keyword.other.directive.tarvek'],
  ['n       set     n + 1', 'n@1', 'variable.other.set.tarvek'],
  ['n       set     n + 1', 'set', 'keyword.other.directive.tarvek'],
  ['n       set     n + 1', 'n@2', 'variable.other.tarvek'],
  // the words that behave like a preprocessor's
  ['        include "p16f84.inc"', 'include', 'keyword.control.directive.include.tarvek'],
  ['        INCLUDE "p16f84.inc"', '"p16f84.inc"', 'string.quoted.double.tarvek'],
  ['        if      defined(__16F84)', 'if', 'keyword.control.directive.conditional.tarvek'],
  ['        if      defined(__16F84)', 'defined', 'support.function.builtin.tarvek'],
  ['        if      defined(__16F84)', '__16F84', 'variable.other.tarvek'],
  ['        ELSE', 'ELSE', 'keyword.control.directive.conditional.tarvek'],
  ['        endif', 'endif', 'keyword.control.directive.conditional.tarvek'],
  ['        local', 'local', 'keyword.control.directive.local.tarvek'],
  ['        ENDLOCAL', 'ENDLOCAL', 'keyword.control.directive.local.tarvek'],
  ['        error   needs a PIC16F84 ; really', 'error', 'keyword.control.directive.error.tarvek'],
  ['        error   needs a PIC16F84 ; really', 'needs a PIC16F84 ; really', 'string.unquoted.error.tarvek'],
  ['        error   needs a PIC16F84 ; really', '; really', '!comment'],
  // macros
  ['movlf   macro                   ; movlf value, register', 'movlf@1', 'entity.name.function.macro.tarvek'],
  ['movlf   macro                   ; movlf value, register', 'macro', 'keyword.control.directive.macro.tarvek'],
  ['delay_ms MACRO', 'delay_ms', 'entity.name.function.macro.tarvek'],
  ['        endm', 'endm', 'keyword.control.directive.macro.tarvek'],
  ['        EXITM', 'EXITM', 'keyword.control.directive.macro.tarvek'],
  ['        movlf   0x55, 0x0C', 'movlf', 'entity.name.function.macro.call.tarvek'],
  ['loop    flash   3,1             ; S', 'flash', 'entity.name.function.macro.call.tarvek'],
  ['loop    flash   3,1             ; S', 'loop', 'entity.name.label.tarvek'],
  ['pause:  delay_ms DIT', 'delay_ms', 'entity.name.function.macro.call.tarvek'],
  ['        movlw   \\1', '\\1', 'variable.parameter.macro.tarvek'],
  ['        retlw   \\#', '\\#', 'variable.parameter.macro.tarvek'],
  ['        movlw   "\\1"', '\\1', 'variable.parameter.macro.tarvek'],
  // numbers in every notation
  ['        movlw   99', '99', 'constant.numeric.decimal.tarvek'],
  ['        movlw   017', '017', 'constant.numeric.decimal.tarvek'],
  ['        movlw   12d', '12d', 'constant.numeric.decimal.tarvek'],
  ['        movlw   12D', '12D', 'constant.numeric.decimal.tarvek'],
  ['        movlw   3D', '3D', 'constant.numeric.decimal.tarvek'],
  ["        movlw   D'99'", "D'99'", 'constant.numeric.decimal.tarvek'],
  ['        movlw   0x1F', '0x1F', 'constant.numeric.hex.tarvek'],
  ['        movlw   0X1f', '0X1f', 'constant.numeric.hex.tarvek'],
  ['        movlw   $1F', '$1F', 'constant.numeric.hex.tarvek'],
  ['        movlw   1Fh', '1Fh', 'constant.numeric.hex.tarvek'],
  ['        movlw   0FFH', '0FFH', 'constant.numeric.hex.tarvek'],
  ['        movlw   0bh', '0bh', 'constant.numeric.hex.tarvek'],
  ["        movlw   H'FF'", "H'FF'", 'constant.numeric.hex.tarvek'],
  ["        movlw   h'1f'", "h'1f'", 'constant.numeric.hex.tarvek'],
  ['        movlw   101b', '101b', 'constant.numeric.binary.tarvek'],
  ['        movlw   1B', '1B', 'constant.numeric.binary.tarvek'],
  ['        movlw   0b101', '0b101', 'constant.numeric.binary.tarvek'],
  ["        movlw   B'00011111'", "B'00011111'", 'constant.numeric.binary.tarvek'],
  ["        movlw   b'0101'", "b'0101'", 'constant.numeric.binary.tarvek'],
  ['        movlw   17o', '17o', 'constant.numeric.octal.tarvek'],
  ['        movlw   037O', '037O', 'constant.numeric.octal.tarvek'],
  ["        movlw   O'17'", "O'17'", 'constant.numeric.octal.tarvek'],
  // what looks like a number and is not one
  ['        movlw   FFh', 'FFh', 'variable.other.tarvek'],
  ['        movlw   .10', '.10', 'variable.other.tarvek'],
  ['        movlw   .10', '.10', '!constant.numeric'],
  ['        movlw   0AB', '0AB', 'invalid.illegal.numeric.tarvek'],
  ['        movlw   1e3', '1e3', 'invalid.illegal.numeric.tarvek'],
  ['        movlw   08o', '08o', 'invalid.illegal.numeric.tarvek'],
  // the location counter
  ['        goto    $ - 1', '$', 'variable.language.location-counter.tarvek'],
  ['        goto    .', '.', 'variable.language.location-counter.tarvek'],
  ['        goto    $G', '$', 'variable.language.location-counter.tarvek'],
  // characters and strings
  ["        movlw   'A'", "'A'", 'constant.character.tarvek'],
  ["        movlw   ';'             ; 59", "';'", 'constant.character.tarvek'],
  ["        movlw   ';'             ; 59", "';'", '!comment'],
  ["        movlw   ';'             ; 59", '; 59', 'comment.line.semicolon.tarvek'],
  ["        movlw   '''", "'''", 'constant.character.tarvek'],
  ["        movlw   '\"'", "'\"'", 'constant.character.tarvek'],
  ['        retlw   "Hello", 0', '"Hello"', 'string.quoted.double.tarvek'],
  ['        retlw   "a;b", 0        ; end', '"a;b"', 'string.quoted.double.tarvek'],
  ['        retlw   "a;b", 0        ; end', ';b', '!comment'],
  ['        retlw   "a;b", 0        ; end', '; end', 'comment.line.semicolon.tarvek'],
  ["        retlw   \"it's\", 0", "it's", 'string.quoted.double.tarvek'],
  ["        retlw   \"it's\", 0", "'s\"", '!constant.character'],
  // expressions
  ['        movlw   high(table)', 'high', 'support.function.builtin.tarvek'],
  ['        movlw   HIGH (table)', 'HIGH', 'support.function.builtin.tarvek'],
  ['        movlw   low(table)', 'low', 'support.function.builtin.tarvek'],
  ['        movlw   high(table)', '(', 'punctuation.section.parens.tarvek'],
  ['        movlw   high', 'high', 'variable.other.tarvek'],
  ['        movlw   chrval("PIC", 1)', 'chrval', 'support.function.builtin.tarvek'],
  ['        if      streq("abc", "ABC")', 'streq', 'support.function.builtin.tarvek'],
  ['        if      isstr(\\1)', 'isstr', 'support.function.builtin.tarvek'],
  ['shift   equ     1 << 2 + 1', '<<', 'keyword.operator.comparison.tarvek'],
  ['shift   equ     1 << 2 + 1', '+', 'keyword.operator.arithmetic.tarvek'],
  ['chain   equ     3 <> 2 == 1', '<>', 'keyword.operator.comparison.tarvek'],
  ['chain   equ     3 <> 2 == 1', '==', 'keyword.operator.comparison.tarvek'],
  ['both    equ     (1 =< 2) & ~x', '=<', 'keyword.operator.comparison.tarvek'],
  ['both    equ     (1 =< 2) & ~x', '&', 'keyword.operator.arithmetic.tarvek'],
  ['both    equ     (1 =< 2) & ~x', '~', 'keyword.operator.arithmetic.tarvek'],
  ['        movlw   [0 3 7]', '[', 'punctuation.section.brackets.tarvek'],
  ['        movlw   [0 3 7]', '7', 'constant.numeric.decimal.tarvek'],
  ['        movlw   a=b', '=b', 'variable.other.label.local.tarvek'],
  ['        if      x != 2', '!=', 'keyword.operator.comparison.tarvek'],
  // characters that start no token
  ['        #include "p16f84.inc"', '#', 'invalid.illegal.character.tarvek'],
  ['        movlw   1 ! 2', '!', 'invalid.illegal.character.tarvek'],
  ['        movlw   {1}', '{', 'invalid.illegal.character.tarvek'],
  ['        nop     ; caf\u00e9 # ? @', 'caf\u00e9 # ? @', 'comment.line.semicolon.tarvek'],
  ['        nop     ; caf\u00e9 # ? @', '# ? @', '!invalid'],
];

function findText(lineText, target) {
  const m = /^(.*)@(\d+)$/.exec(target);
  const text = m && m[1] !== '' ? m[1] : target;
  const occurrence = m && m[1] !== '' ? Number(m[2]) : 1;
  let index = -1;
  for (let n = 0; n < occurrence; n++) index = lineText.indexOf(text, index + 1);
  assert.notEqual(index, -1, `'${text}' is not in '${lineText}'`);
  return { index, length: text.length };
}

test('each kind of token gets its scope', () => {
  const failures = [];
  for (const [lineText, target, expected] of CASES) {
    const [line] = tokenize([lineText]);
    const scopes = scopesByCharacter(line);
    const { index, length } = findText(lineText, target);
    for (let i = index; i < index + length; i++) {
      const ok = expected.startsWith('!')
        ? !scopes[i].some((s) => s.startsWith(expected.slice(1)))
        : scopes[i].includes(expected);
      if (!ok) {
        failures.push(`'${lineText}': '${target}' at column ${i + 1} should ${expected.startsWith('!') ? 'not have ' + expected.slice(1) : 'be ' + expected}; has ${scopes[i].join(' ')}`);
        break;
      }
    }
  }
  assert.deepEqual(failures, []);
});

// The reserved words of the assembler, read from its own table: each is
// coloured as a keyword or built-in function in any letter case, and a name
// that merely begins with one is not.
test('every reserved word of the assembler is a keyword in any letter case', () => {
  const source = fs.readFileSync(path.join(ROOT, 'input', 'keywords.cpp'), 'utf8');
  const table = /keyword_table\[[^\]]*\]\s*=\s*\{([^}]*)\}/.exec(source);
  assert.ok(table, 'keyword_table in input/keywords.cpp');
  const words = [...table[1].matchAll(/"([a-z]+)"/g)].map((m) => m[1]);
  assert.equal(words.length, 61);
  const failures = [];
  for (const word of words) {
    for (const spelling of [word, word.toUpperCase(), word[0].toUpperCase() + word.slice(1)]) {
      // As the statement word after a label, followed by an operand.
      const lineText = `here    ${spelling}    0x10`;
      const scopes = scopesByCharacter(tokenize([lineText])[0]);
      const at = lineText.indexOf(spelling, 4);
      const scope = scopes[at].find((s) => /^(keyword|support\.function)\./.test(s));
      if (!scope) failures.push(`${spelling}: ${scopes[at].join(' ')}`);
      else if (scopes.slice(at, at + spelling.length).some((s) => !s.includes(scope))) failures.push(`${spelling}: split`);
    }
    const longer = `        movwf   ${word}_x`;
    const scopes = scopesByCharacter(tokenize([longer])[0]);
    if (scopes[16].some((s) => s.startsWith('keyword'))) failures.push(`${word}_x is coloured as a keyword`);
  }
  assert.deepEqual(failures, []);
});

// A string without its closing quote runs on into the next line, as the
// assembler reads it; the closing quote ends it there.
test('a string runs on across the line end until its closing quote', () => {
  const [first, second, third] = tokenize(['        retlw   "two ; lines', 'still the string" ; comment', '        nop']);
  assert.ok(first.state.depth > 1);
  const firstScopes = scopesByCharacter(first);
  assert.ok(firstScopes[first.text.indexOf('; lines')].includes('string.quoted.double.tarvek'));
  const secondScopes = scopesByCharacter(second);
  assert.ok(secondScopes[0].includes('string.quoted.double.tarvek'));
  assert.ok(secondScopes[second.text.indexOf('; comment')].includes('comment.line.semicolon.tarvek'));
  assert.equal(second.state.depth, 1);
  assert.ok(scopesByCharacter(third)[8].includes('keyword.other.instruction.tarvek'));
});

// The grammar of Microchip's dialect (editors/vscode/syntaxes/microchip.tmLanguage.json),
// the colours of the documents read with --syntax=microchip. Same table form.
const MICROCHIP_CASES = [
  // comments
  ['; a comment', '; a comment', 'comment.line.semicolon.microchip'],
  ['\tmovlw\t.10\t\t; ten', '; ten', 'comment.line.semicolon.microchip'],
  // the processor, the radix and the listing
  ['\tlist\tp=16f628a', 'list', 'keyword.other.directive.microchip'],
  ['\tLIST\tP=16F628A, R=DEC', 'P', 'variable.parameter.option.microchip'],
  ['\tLIST\tP=16F628A, R=DEC', '16F628A', 'support.constant.device.microchip'],
  ['\tLIST\tP=16F628A, R=DEC', 'DEC', 'support.constant.radix.microchip'],
  ['\tprocessor 16f84a', 'processor', 'keyword.other.directive.microchip'],
  ['\tprocessor 16f84a', '16f84a', 'support.constant.device.microchip'],
  ["\tPROCESSOR '16F876A'", '16F876A', 'support.constant.device.microchip'],
  ['\tradix\tdec', 'dec', 'support.constant.radix.microchip'],
  ['\terrorlevel -302', 'errorlevel', 'keyword.other.directive.microchip'],
  ['\terrorlevel -302', '302', 'constant.numeric.radix.microchip'],
  // the preprocessor
  ['\t#include <p16f628a.inc>', '#include', 'keyword.control.directive.include.microchip'],
  ['\t#include <p16f628a.inc>', 'p16f628a.inc', 'string.quoted.other.lt-gt.include.microchip'],
  ['#include "macros.inc"', '"macros.inc"', 'string.quoted.double.include.microchip'],
  ['\tinclude p16f84.inc', 'include', 'keyword.control.directive.include.microchip'],
  ['\tinclude p16f84.inc', 'p16f84.inc', 'string.unquoted.include.microchip'],
  ['\tINCLUDE <P16F84.INC>', 'P16F84.INC', 'string.quoted.other.lt-gt.include.microchip'],
  ['#define LED PORTB,0', '#define', 'keyword.control.directive.define.microchip'],
  ['#define LED PORTB,0', 'LED', 'entity.name.constant.define.microchip'],
  ['#define LED PORTB,0', 'PORTB', 'variable.other.microchip'],
  ['#undefine LED', 'LED', 'entity.name.constant.define.microchip'],
  ['#ifdef DEBUG', '#ifdef', 'keyword.control.directive.conditional.microchip'],
  ['  #endif', '#endif', 'keyword.control.directive.conditional.microchip'],
  // labels: in column 1 with or without a colon, indented with one
  ['start', 'start', 'entity.name.label.microchip'],
  ['loop\tdecfsz\tcount,f', 'loop', 'entity.name.label.microchip'],
  ['main:\tclrf\tPORTB', 'main', 'entity.name.label.microchip'],
  ['  isr:\tretfie', 'isr', 'entity.name.label.microchip'],
  ['\tgoto\tloop', 'loop', 'variable.other.microchip'],
  ['ORG 0', 'ORG', '!entity.name'],
  // symbols
  ['COUNT\tEQU\t0x20', 'COUNT', 'entity.name.constant.microchip'],
  ['COUNT\tEQU\t0x20', 'EQU', 'keyword.other.directive.microchip'],
  ['i\tSET\ti + 1', 'i@1', 'variable.other.set.microchip'],
  ['\tconstant\tSIZE=8', 'constant', 'keyword.other.directive.microchip'],
  ['\tvariable\tn=0', 'variable', 'keyword.other.directive.microchip'],
  // CBLOCK: the names up to ENDC are defined
  ['\tcblock\t0x20', 'cblock', 'keyword.other.directive.microchip'],
  ['\tcblock\t0x20', '0x20', 'constant.numeric.hex.microchip'],
  // configuration
  ['\t__CONFIG _XT_OSC & _WDT_OFF & _LVP_OFF', '__CONFIG', 'keyword.other.directive.config.microchip'],
  ['\t__CONFIG _XT_OSC & _WDT_OFF & _LVP_OFF', '_WDT_OFF', 'variable.other.microchip'],
  ['\t__CONFIG _XT_OSC & _WDT_OFF & _LVP_OFF', '&@1', 'keyword.operator.arithmetic.microchip'],
  ['\t__config _CONFIG1, _FOSC_HS', '_CONFIG1', 'variable.other.microchip'],
  ['\tCONFIG\tWDTE = OFF, FOSC=HS', 'WDTE', 'variable.parameter.config.microchip'],
  ['\tCONFIG\tWDTE = OFF, FOSC=HS', 'OFF', 'support.constant.config.microchip'],
  ['\t__idlocs 0x1234', '__idlocs', 'keyword.other.directive.config.microchip'],
  ['\t__MAXRAM 0x1FF', '__MAXRAM', 'keyword.other.directive.config.microchip'],
  ['\t__BADRAM 0x07-0x09', '__BADRAM', 'keyword.other.directive.config.microchip'],
  // data and memory
  ['\tdt\t"Hello", 0', 'dt', 'keyword.other.directive.microchip'],
  ['\tdt\t"Hello", 0', '"Hello"', 'string.quoted.double.microchip'],
  ['\tDE\t1, 2, 3', 'DE', 'keyword.other.directive.microchip'],
  ['buffer\tres\t4', 'res', 'keyword.other.directive.microchip'],
  ['\tfill\t0x3FFF, 4', 'fill', 'keyword.other.directive.microchip'],
  ['\tbanksel\tTRISB', 'banksel', 'keyword.other.directive.microchip'],
  ['\tPAGESELW table', 'PAGESELW', 'keyword.other.directive.microchip'],
  ['\tmessg\t"built"', 'messg', 'keyword.other.directive.microchip'],
  // conditions, loops, macros
  ['\tif\tDEBUG == 1', 'if', 'keyword.control.directive.conditional.microchip'],
  ['\tIFDEF\tDEBUG', 'IFDEF', 'keyword.control.directive.conditional.microchip'],
  ['\twhile\ti < 4', 'while', 'keyword.control.directive.conditional.microchip'],
  ['\tendw', 'endw', 'keyword.control.directive.conditional.microchip'],
  ['delay\tmacro\tcount, reg', 'delay', 'entity.name.function.macro.microchip'],
  ['delay\tmacro\tcount, reg', 'count', 'variable.parameter.macro.microchip'],
  ['\tlocal\tagain', 'local', 'keyword.control.directive.macro.microchip'],
  ['\texitm', 'exitm', 'keyword.control.directive.macro.microchip'],
  // instructions, pseudo-instructions, destinations
  ['\tmovf\tcount,w', 'movf', 'keyword.other.instruction.microchip'],
  ['\tmovf\tcount,w', 'w', 'constant.language.destination.microchip'],
  ['\tdecfsz\td1, F', 'F', 'constant.language.destination.microchip'],
  ['\tskpz', 'skpz', 'keyword.other.instruction.pseudo.microchip'],
  ['\tMOVFW\tPORTA', 'MOVFW', 'keyword.other.instruction.pseudo.microchip'],
  ['\tbz\tdone', 'bz', 'keyword.other.instruction.pseudo.microchip'],
  ['\tlgoto\tfar', 'lgoto', 'keyword.other.instruction.pseudo.microchip'],
  // numbers in every form
  ["\tmovlw\tD'10'", "D'10'", 'constant.numeric.decimal.microchip'],
  ['\tmovlw\t.10', '.10', 'constant.numeric.decimal.microchip'],
  ["\tmovlw\tH'1F'", "H'1F'", 'constant.numeric.hex.microchip'],
  ['\tmovlw\t0x1F', '0x1F', 'constant.numeric.hex.microchip'],
  ['\tmovlw\t1Fh', '1Fh', 'constant.numeric.hex.microchip'],
  ['\tmovlw\t0FFh', '0FFh', 'constant.numeric.hex.microchip'],
  ["\tmovlw\tB'0101'", "B'0101'", 'constant.numeric.binary.microchip'],
  ["\tmovlw\tO'17'", "O'17'", 'constant.numeric.octal.microchip'],
  ["\tmovlw\tA'c'", "A'c'", 'constant.character.microchip'],
  ["\tmovlw\t'c'", "'c'", 'constant.character.microchip'],
  ['\tmovlw\t20', '20', 'constant.numeric.radix.microchip'],
  ['\tmovlw\t0A', '0A', 'constant.numeric.radix.microchip'],
  ['\tmovlw\tFFh', 'FFh', 'variable.other.microchip'],
  // operators, functions, the location counter
  ['\tmovlw\thigh(table)', 'high', 'support.function.builtin.microchip'],
  ['\tmovlw\tUPPER table', 'UPPER', 'support.function.builtin.microchip'],
  ['\tif\ta && !b || c != 2', '&&', 'keyword.operator.logical.microchip'],
  ['\tif\ta && !b || c != 2', '!', 'keyword.operator.logical.microchip'],
  ['\tif\ta && !b || c != 2', '||', 'keyword.operator.logical.microchip'],
  ['\tif\ta && !b || c != 2', '!=', 'keyword.operator.comparison.microchip'],
  ['\tmovlw\t1 << 3', '<<', 'keyword.operator.comparison.microchip'],
  ['\tgoto\t$-1', '$', 'variable.language.location-counter.microchip'],
  ['\tmessg\t"a\\"b"', '\\"', 'constant.character.escape.microchip'],
];

test('each kind of token of Microchip\'s dialect gets its scope', () => {
  const failures = [];
  for (const [lineText, target, expected] of MICROCHIP_CASES) {
    const [line] = tokenize([lineText], microchipGrammar);
    const scopes = scopesByCharacter(line);
    const { index, length } = findText(lineText, target);
    for (let i = index; i < index + length; i++) {
      const ok = expected.startsWith('!')
        ? !scopes[i].some((s) => s.startsWith(expected.slice(1)))
        : scopes[i].includes(expected);
      if (!ok) {
        failures.push(`'${lineText}': '${target}' at column ${i + 1} should ${expected.startsWith('!') ? 'not have ' + expected.slice(1) : 'be ' + expected}; has ${scopes[i].join(' ')}`);
        break;
      }
    }
  }
  assert.deepEqual(failures, []);
});

test('the names of a CBLOCK are defined, up to its ENDC', () => {
  const lines = tokenize(['\tcblock\t0x20', '\tcount', 'd1, d2\t; delays', '\tbuf:4', '\tendc', '\tmovwf\tcount'], microchipGrammar);
  const scopeAt = (n, text) => scopesByCharacter(lines[n])[lines[n].text.indexOf(text)];
  for (const [n, name] of [[1, 'count'], [2, 'd1'], [2, 'd2'], [3, 'buf']])
    assert.ok(scopeAt(n, name).includes('variable.other.definition.cblock.microchip'), name);
  assert.ok(scopeAt(2, '; delays').includes('comment.line.semicolon.microchip'));
  assert.ok(scopeAt(4, 'endc').includes('keyword.other.directive.microchip'));
  assert.equal(lines[4].state.depth, 1);
  assert.ok(scopeAt(5, 'count').includes('variable.other.microchip'));
});

// Programs in the dialect: the language server's fixture, and the programs
// people have published (../shared/realworld, when it is there).
function dialectSources() {
  const sources = [{ name: 'tests/lsp/fixtures/dialect.asm', lines: readLines(path.join(ROOT, 'tests', 'lsp', 'fixtures', 'dialect.asm')) }];
  const corpus = path.resolve(ROOT, '..', 'shared', 'realworld', 'classic');
  if (fs.existsSync(corpus)) {
    for (const dir of fs.readdirSync(corpus).sort()) {
      const folder = path.join(corpus, dir);
      if (!fs.statSync(folder).isDirectory()) continue;
      for (const name of fs.readdirSync(folder).sort())
        if (/\.(asm|inc)$/i.test(name)) sources.push({ name: `realworld/classic/${dir}/${name}`, lines: readLines(path.join(folder, name)) });
    }
  }
  return sources;
}

test('programs in the dialect read cleanly: every character coloured, no block left open at the end', () => {
  for (const source of dialectSources()) {
    const lines = tokenize(source.lines, microchipGrammar);
    lines.forEach((line, index) => {
      const where = `${source.name}:${index + 1}: ${line.text}`;
      const scopes = scopesByCharacter(line);
      for (let i = 0; i < line.text.length; i++) {
        if (/\s/.test(line.text[i])) continue;
        assert.ok(scopes[i] && scopes[i].length > 1, `${where}: column ${i + 1} has no scope`);
        // Other people's programs may hold what the dialect has no token for; ours do not.
        if (!source.name.startsWith('realworld/'))
          assert.ok(!scopes[i].some((s) => s.startsWith('invalid')), `${where}: column ${i + 1} is marked invalid`);
      }
    });
    if (lines.length) assert.equal(lines[lines.length - 1].state.depth, 1, `${source.name}: a block is still open at the end`);
  }
});

// The words the language server explains for the dialect (lsp/microchip_words.cpp)
// are coloured as keywords or functions in any letter case.
test('every word of the dialect the server knows is a keyword in any letter case', () => {
  const table = fs.readFileSync(path.join(ROOT, 'lsp', 'microchip_words.cpp'), 'utf8');
  const words = [...table.matchAll(/^\s*\{"([#A-Za-z_]+)",\s*[DFP],/gm)].map((m) => m[1]);
  assert.ok(words.length > 80);
  const failures = [];
  for (const word of words) {
    for (const spelling of [word.toLowerCase(), word.toUpperCase()]) {
      const lineText = spelling.startsWith('#') ? `${spelling} X` : `\t${spelling}\tX`;
      const scopes = scopesByCharacter(tokenize([lineText], microchipGrammar)[0]);
      const at = lineText.indexOf(spelling);
      if (!scopes[at].some((s) => /^(keyword|support\.function)\./.test(s))) failures.push(`${spelling}: ${scopes[at].join(' ')}`);
    }
  }
  assert.deepEqual(failures, []);
});
