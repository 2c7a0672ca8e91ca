/*
 * Answers the editor's feature requests from one finished analysis: definition, references, hover,
 * completion, document symbols, and the conversion of run diagnostics into LSP objects. target_at
 * is the shared entry point. It turns an editor position into assembler coordinates and matches it
 * against the index's includes, uses and definitions, in that order. Positions pass through the
 * file's TextMap in both directions, and the small helpers at the top build LSP range JSON. Hover
 * and completion also draw on the device's register names and on its core's instruction table.
 */
#include "lsp/features.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "codegen/devices.h"
#include "input/shipped_files.h"
#include "input/text.h"
#include "input/token.h"
#include "lsp/device_names.h"
#include "lsp/word_help.h"
#include "target/core.h"

namespace tarvek::lsp {

namespace {

// LSP kinds, as the protocol numbers them.
enum CompletionKind {
    // These numbers are fixed by the protocol's CompletionItemKind list, so they must keep these
    // values.
    CK_FUNCTION = 3,
    CK_FIELD = 5,
    CK_VARIABLE = 6,
    CK_MODULE = 9,
    CK_VALUE = 12,
    CK_KEYWORD = 14,
    CK_FILE = 17,
    CK_ENUM_MEMBER = 20,
    CK_CONSTANT = 21,
    CK_OPERATOR = 24
};
// The protocol's SymbolKind numbers, used for the outline.
enum SymbolKindLsp { SY_NAMESPACE = 3, SY_METHOD = 6, SY_FUNCTION = 12, SY_VARIABLE = 13, SY_CONSTANT = 14 };

json position_json(Position p) { return {{"line", p.line}, {"character", p.character}}; }

json range_json(Position start, Position end) { return {{"start", position_json(start)}, {"end", position_json(end)}}; }

// The editor range of a name in an assembler line.
json span_range(const TextMap& map, const NameSpan& span) {
    // Both ends go through the map, so the range is in editor lines and UTF-16 characters even
    // where the assembler line is only a piece of an editor line.
    return range_json(map.to_editor(span.line, span.column), map.to_editor(span.line, span.column + span.length));
}

// From the first non-blank byte of the assembler line's piece to its end.
json line_range(const TextMap& map, std::int32_t line) {
    std::size_t begin, end;
    // piece gives the byte range of the assembler line within its editor line. Leading blanks are
    // then skipped, so for "\tmovwf x" the range starts at character 1.
    map.piece(line, begin, end);
    int editor_line = map.editor_line(line);
    std::string_view text = map.line(editor_line);
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) begin++;
    Position start{editor_line, utf16_length(text.substr(0, begin))};
    Position stop{editor_line, utf16_length(text.substr(0, end))};
    return range_json(start, stop);
}

// From the start of `first` to the end of `last` (0: the end of the file).
json block_range(const TextMap& map, std::int32_t first, std::int32_t last) {
    Position start{map.editor_line(first), 0};
    // A last line of 0 marks a block that was never closed, so its range runs to the end of the
    // last editor line.
    int end_line = last > 0 ? map.editor_line(last) : map.line_count() - 1;
    return range_json(start, Position{end_line, utf16_length(map.line(end_line))});
}

json location(const Analysis& analysis, const NameSpan& span) {
    const std::string& path = analysis.path_of(span.file);
    const TextMap* map = analysis.map(path);
    // A span in a file the analysis has no map for gives null, which find_references leaves out.
    if (!map) return nullptr;
    return {{"uri", path_to_uri(path)}, {"range", span_range(*map, span)}};
}

bool within(const NameSpan& span, std::int32_t line, std::int32_t column) {
    // The column just past the name counts as inside, so a cursor right after the last letter
    // still finds the name.
    return span.line == line && column >= span.column && column <= span.column + span.length;
}

// Which run file indexes stand for `path` (a file opened under two names
// has two).
std::vector<bool> files_of(const Analysis& analysis, const std::string& path) {
    std::vector<bool> ids(analysis.file_paths.size());
    // Paths are compared as strings, so every index whose recorded path equals this one is marked.
    for (std::size_t i = 0; i < ids.size(); i++) ids[i] = analysis.file_paths[i] == path;
    return ids;
}

bool in_files(const std::vector<bool>& ids, std::int32_t file) {
    // A negative or out-of-range file number belongs to none of the files.
    return file >= 0 && static_cast<std::size_t>(file) < ids.size() && ids[static_cast<std::size_t>(file)];
}

// What is at a position.
struct Target {
    int definition = -1;  // a definition, or what a use refers to
    // The symbol's identity, shared by all of its definitions and uses; find_references matches on
    // it. -1 when nothing is found.
    int entity = -1;
    const Include* include = nullptr;
    std::string word;  // the name under the cursor, as written
    // The position in assembler line and column, the terms the index spans are stored in.
    std::int32_t line = 0, column = 0;
    std::string text;  // the editor line, with the word at bytes begin to end
    std::size_t begin = 0, end = 0;
};

bool is_word_char(char c) {
    // The dot counts as a word character, so a dotted name is taken whole.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

Target target_at(const Analysis& analysis, const std::string& path, Position position) {
    Target target;
    const TextMap* map = analysis.map(path);
    if (!map) return target;
    // Index spans are in assembler coordinates, while the word is cut in bytes from the editor's
    // own line text.
    map->to_assembler(position, target.line, target.column);
    std::string_view text = map->line(position.line);
    // The editor counts UTF-16 units, but the word scan works on bytes.
    std::size_t byte = utf16_to_byte(text, position.character);
    std::size_t begin = byte, end = byte;
    while (begin > 0 && is_word_char(text[begin - 1])) begin--;
    while (end < text.size() && is_word_char(text[end])) end++;
    target.word = std::string(text.substr(begin, end - begin));
    target.text = std::string(text);
    target.begin = begin;
    target.end = end;

    std::vector<bool> ids = files_of(analysis, path);
    const SourceIndex& index = analysis.index;
    // Includes are checked first, then uses, then definitions, and the first span holding the
    // position wins.
    for (const Include& include : index.includes)
        if (in_files(ids, include.span.file) && within(include.span, target.line, target.column)) {
            target.include = &include;
            return target;
        }
    for (const Use& use : index.uses)
        if (in_files(ids, use.span.file) && within(use.span, target.line, target.column)) {
            target.definition = use.definition;
            target.entity = use.entity;
            return target;
        }
    for (std::size_t i = 0; i < index.definitions.size(); i++) {
        const Definition& d = index.definitions[i];
        if (in_files(ids, d.span.file) && within(d.span, target.line, target.column)) {
            target.definition = static_cast<int>(i);
            target.entity = d.entity;
            return target;
        }
    }
    // Not seen by the run (a macro body, a line skipped by IF): the first
    // global definition of the word.
    if (!target.word.empty())
        for (std::size_t i = 0; i < index.definitions.size(); i++) {
            const Definition& d = index.definitions[i];
            // Local definitions are passed over; of the global ones with this spelling, the first
            // in index order is taken.
            if (!d.local && d.name == target.word) {
                target.definition = static_cast<int>(i);
                target.entity = d.entity;
                break;
            }
        }
    return target;
}

std::string hex(std::int32_t value) {
    char text[32];
    // The cast prints a negative value in two's complement, so -1 shows as 0xFFFFFFFF.
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

const char* kind_word(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::label: return "label";
        case DefinitionKind::equ: return "equ";
        case DefinitionKind::set: return "set";
        case DefinitionKind::macro: return "macro";
    }
    // Reached only for a kind value outside the enum.
    return "";
}

const DeviceName* device_name(const Analysis& analysis, const std::string& name, const std::vector<std::string>& dirs) {
    if (!analysis.device) return nullptr;
    // A linear scan of the device's cached names that returns the first exact, case-sensitive
    // match.
    for (const DeviceName& entry : device_names(*analysis.device, dirs))
        if (entry.name == name) return &entry;
    return nullptr;
}

// The operand text that hover shows for each instruction form; an unimplemented form has none.
const char* operands_of(OperandForm form) {
    switch (form) {
        case FORM_REG_DEST: return "f, d   (register; destination W = 0 or F = 1, F when left out)";
        case FORM_REG: return "f   (register)";
        case FORM_REG_BIT: return "f, b   (register, bit number 0-7)";
        case FORM_LITERAL:
        case FORM_LITERAL_FWD: return "k   (8-bit literal)";
        case FORM_RETLW: return "k, ...   (8-bit literals or strings: one word per item or character)";
        case FORM_ADDRESS: return "k   (program address)";
        case FORM_TRIS: return "f   (port register 5-7)";
        case FORM_NONE: return "none";
        case FORM_FSR_MOVE: return "++FSRn, --FSRn, FSRn++, FSRn--, or k[FSRn]   (n 0 or 1; k from -32 to 31)";
        case FORM_ADDFSR: return "FSRn, k   (n 0 or 1; k from -32 to 31)";
        case FORM_RELATIVE: return "k   (program address within -256 to +255 words of the next)";
        case FORM_BANK: return "k   (bank number, as wide as BSR)";
        case FORM_PAGE: return "k   (PCLATH value 0-127: the page bits of an address, from bit 8)";
        case FORM_UNIMPLEMENTED: return "";
    }
    return "";
}

// The word's bits, operand fields by their letter (for MOVIW and MOVWI,
// `indexed` gives the k[FSRn] word).
std::string encoding_of(const Instruction& insn, const CoreInfo& core, int width, bool indexed = false) {
    // Each mask marks the bits of the word that one operand field occupies; a bit outside every
    // mask prints as the opcode's own bit from base.
    std::uint32_t f = 0, d = 0, b = 0, k = 0, n = 0, m = 0;
    std::uint32_t base = indexed ? insn.indexed_base : insn.base;
    // register_limit is used directly as the bit mask of the f field.
    std::uint32_t register_mask = static_cast<std::uint32_t>(core.register_limit);
    switch (insn.form) {
        case FORM_REG_DEST:
            f = register_mask;
            d = core.destination_bit;
            break;
        case FORM_REG: f = register_mask; break;
        case FORM_REG_BIT:
            f = register_mask;
            // Three bits for a bit number from 0 to 7, shifted to the core's bit position.
            b = 7u << core.bit_shift;
            break;
        case FORM_LITERAL:
        case FORM_LITERAL_FWD:
        case FORM_RETLW: k = 0xFF; break;
        case FORM_ADDRESS: k = insn.address_mask; break;
        case FORM_TRIS: f = 7; break;
        case FORM_FSR_MOVE:
            // The indexed form has n at bit 6 and a 6-bit offset k below it; the other form has n
            // at bit 2 and the mode m in bits 0 and 1.
            if (indexed)
                n = 0x40, k = 0x3F;
            else
                n = 0x4, m = 0x3;
            break;
        case FORM_ADDFSR: n = 0x40, k = 0x3F; break;
        case FORM_RELATIVE:
        case FORM_BANK:
        case FORM_PAGE: k = operand_bits(core, insn.form); break;
        default: break;
    }
    std::string bits;
    for (int i = width - 1; i >= 0; i--) {
        std::uint32_t bit = 1u << i;
        // Where masks overlap, the fields take precedence in the order f, d, b, k, n, m.
        bits += (f & bit)   ? 'f'
                : (d & bit) ? 'd'
                : (b & bit) ? 'b'
                : (k & bit) ? 'k'
                : (n & bit) ? 'n'
                : (m & bit) ? 'm'
                            : ((base & bit) ? '1' : '0');
        // A space goes after every four bits counted from the low end, so a 14-bit word groups as
        // 2+4+4+4 and a 12-bit word as 4+4+4.
        if (i % 4 == 0 && i > 0) bits += ' ';
    }
    return bits;
}

}  // namespace

std::string mnemonic_help(const std::string& word, const DeviceInfo* device) {
    // A word that is neither a core mnemonic nor an enhanced-core mnemonic gets no help.
    TokenKind kind = lookup_keyword(word.c_str(), word.size());
    bool enhanced_only = false;
    if (!is_mnemonic(kind)) {
        kind = lookup_enhanced_mnemonic(word);
        if (kind == TK_IDENT) return {};
        enhanced_only = true;
    }
    std::string name = lower(word);
    std::string text;
    // With a device, its core's row; without, the 14-bit and 12-bit cores'
    // (the enhanced core's for its own mnemonics).
    std::vector<const CoreInfo*> cores;
    if (device)
        cores = {&core_info(device->core)};
    else if (enhanced_only)
        cores = {&core_14bit_enhanced};
    else
        cores = {&core_14bit, &core_12bit};
    for (const CoreInfo* core : cores) {
        int width = core->core == CORE_12BIT ? 12 : 14;
        // Mnemonic token kinds are consecutive from TK_INSN_ADDLW, so the offset from it indexes
        // the core's instruction table.
        const Instruction& insn = core->instructions[kind - TK_INSN_ADDLW];
        if (!text.empty()) text += "\n\n";
        text += "**" + name + "** (" + core->name + " core)";
        // The core is still listed, marked as lacking this instruction, so the reader sees which
        // core does not have it.
        if (insn.form == FORM_UNIMPLEMENTED) {
            text += ": not an instruction of this core";
            continue;
        }
        text += "\n\noperands: " + std::string(operands_of(insn.form));
        text += "\n\nencoding: `" + encoding_of(insn, *core, width) + "`";
        if (insn.form == FORM_FSR_MOVE) text += ", k[FSRn]: `" + encoding_of(insn, *core, width, true) + "`";
    }
    return text;
}

json lsp_diagnostic(const Analysis& analysis, const Diagnostic& d) {
    std::string message = d.text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    // Trailing line breaks are stripped first, so the macro note follows the message on the same
    // line.
    if (!d.macro.empty()) message += " (in macro " + d.macro + ", line " + std::to_string(d.macro_line) + ")";
    // Warnings map to LSP severity 2; every other severity maps to 1, an error.
    json out = {{"severity", d.severity == Severity::warning ? 2 : 1}, {"source", "tarvek"}, {"message", message}};
    const TextMap* map = analysis.map(d.file);
    // A message from a file with no map falls back to the root file's map; a message with no file
    // at all is placed at the start.
    if (!map) map = analysis.map(analysis.root);
    if (map && !d.file.empty()) {
        // A column span gives an exact range; otherwise the range covers the line from its first
        // non-blank character.
        if (d.end_column > d.column)
            out["range"] = range_json(map->to_editor(d.line, d.column), map->to_editor(d.line, d.end_column));
        else
            out["range"] = line_range(*map, d.line);
    } else {
        out["range"] = range_json({0, 0}, {0, 0});
    }
    if (!d.related_file.empty()) {
        if (const TextMap* related = analysis.map(d.related_file)) {
            // The messages that name another line: a block left open (the
            // line where the input ended) and the bank and page checks (the
            // instruction that set the bits).
            bool block = d.text.find("not terminated") != std::string::npos;
            // The related note is chosen from the message text, and "not terminated" is checked
            // first: a message containing both it and "bank" gets the block note.
            bool bits = d.text.find("bank") != std::string::npos || d.text.find("page") != std::string::npos;
            const char* what = block  ? "the input ended here with the block still open"
                               : bits ? "the bits were set here"
                                      : "the line the message refers to";
            out["relatedInformation"] = json::array(
                {{{"location", {{"uri", path_to_uri(d.related_file)}, {"range", line_range(*related, d.related_line)}}},
                  {"message", what}}});
        }
    }
    return out;
}

json find_definition(const Analysis& analysis, const std::string& path, Position position) {
    Target target = target_at(analysis, path, position);
    if (target.include) {
        // Nothing to show for a register file built into tarvek: it is no file.
        if (target.include->opened.empty() || is_built_in_path(target.include->opened)) return nullptr;
        // The file opened by the INCLUDE, at its start.
        const std::string& opened = target.include->opened;
        return {{"uri", path_to_uri(opened)}, {"range", range_json({0, 0}, {0, 0})}};
    }
    if (target.definition < 0) return nullptr;
    // A use resolves to the span of its definition, and a definition resolves to its own span.
    return location(analysis, analysis.index.definitions[static_cast<std::size_t>(target.definition)].span);
}

json find_references(const Analysis& analysis, const std::string& path, Position position, bool declaration) {
    Target target = target_at(analysis, path, position);
    json out = json::array();
    // References are matched by entity, so every definition and use of the same symbol is found,
    // in any file.
    if (target.entity < 0) return out;
    if (declaration)
        for (const Definition& d : analysis.index.definitions)
            if (d.entity == target.entity)
                if (json l = location(analysis, d.span); !l.is_null()) out.push_back(l);
    for (const Use& use : analysis.index.uses)
        if (use.entity == target.entity)
            if (json l = location(analysis, use.span); !l.is_null()) out.push_back(l);
    return out;
}

json hover(const Analysis& analysis, const std::string& path, Position position,
           const std::vector<std::string>& include_dirs) {
    Target target = target_at(analysis, path, position);
    std::string text;
    // On a CONFIG or DEVICE line the statement gives the word its meaning,
    // whatever symbols of that spelling the program defines.
    std::string operand = operand_help(target.text, target.begin, target.end, analysis.device);
    // Hover tries, in order: statement operands, the INCLUDE, a known symbol, a mnemonic, a
    // keyword, and finally a bare device name.
    if (!operand.empty()) {
        text = operand;
    } else if (target.include) {
        const std::string& opened = target.include->opened;
        if (opened.empty())
            text = "INCLUDE file not found";
        else if (is_built_in_path(opened))
            text = "INCLUDE file `" + opened.substr(BUILT_IN_PREFIX.size()) + "`, the register file built into tarvek";
        else
            text = "INCLUDE file `" + opened + "`";
    } else if (target.definition >= 0) {
        const Definition& d = analysis.index.definitions[static_cast<std::size_t>(target.definition)];
        if (d.kind == DefinitionKind::macro) {
            text = "macro **" + d.name + "**";
        } else {
            text = "**" + d.name + "** (" + kind_word(d.kind) + (d.local ? ", local" : "") + ") = " + hex(d.value) +
                   " (" + std::to_string(d.value) + ")";
            // Register details are added only when the symbol's value equals the register's
            // address, so a name the program redefines does not show the device's meaning.
            if (const DeviceName* entry = device_name(analysis, d.name, include_dirs)) {
                if (entry->is_register && entry->value == d.value)
                    text += "\n\n" + register_detail(*analysis.device, d.value);
                else if (!entry->is_register)
                    text += "\n\n" + entry->detail;
            }
        }
    } else if (std::string help = mnemonic_help(target.word, analysis.device); !help.empty()) {
        text = help;
    } else if (std::string keyword = keyword_help(target.text, target.begin, target.end, analysis.device);
               !keyword.empty()) {
        text = keyword;
    } else if (const DeviceName* entry = device_name(analysis, target.word, include_dirs)) {
        // A device name the program never defines, as when its register file is not included.
        text = "**" + entry->name + "**: " + entry->detail + " (from the device's register file)";
    }
    // With no content the result is null, which LSP reads as no hover.
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

json completion(const Analysis& analysis, const std::string& path, Position position,
                const std::vector<std::string>& include_dirs) {
    json items = json::array();
    std::set<std::string> seen;
    auto add = [&](const std::string& label, int kind, const std::string& detail) {
        // The first label wins, so earlier groups take precedence and a program symbol spelled
        // like a keyword is not listed twice.
        if (!seen.insert(label).second) return;
        json item = {{"label", label}, {"kind", kind}};
        if (!detail.empty()) item["detail"] = detail;
        items.push_back(item);
    };
    const TextMap* map = analysis.map(path);
    std::string before;
    if (map) {
        std::string_view text = map->line(position.line);
        before = std::string(text.substr(0, utf16_to_byte(text, position.character)));
        if (std::size_t comment = before.find(';'); comment != std::string::npos) return items;  // in a comment
    }

    // After CONFIG: the device's fields, or a field's settings after "=".
    std::string lowered = lower(before);
    std::size_t config = std::string::npos;
    // CONFIG counts only as a whole word, with a blank or the line start before it and a blank
    // after it. For example, "  config FOSC=" matches at byte 2, while "myconfig " does not, and
    // neither does a bare "config" ending at the cursor.
    for (std::size_t at = lowered.find("config"); at != std::string::npos; at = lowered.find("config", at + 1)) {
        bool starts = at == 0 || lowered[at - 1] == ' ' || lowered[at - 1] == '\t';
        bool ends = at + 6 < lowered.size() && (lowered[at + 6] == ' ' || lowered[at + 6] == '\t');
        if (starts && ends) {
            config = at;
            break;
        }
    }
    if (config != std::string::npos) {
        const DeviceInfo* device = analysis.device;
        if (!device || !device->config_fields) return items;
        // The item being typed starts after the last comma when that comma follows CONFIG, and
        // otherwise right after the keyword; for example, "config A=1, B=" gives " B=".
        std::string item = before.substr(
            before.rfind(',') == std::string::npos || before.rfind(',') < config ? config + 6 : before.rfind(',') + 1);
        std::size_t equal = item.find('=');
        if (equal == std::string::npos) {
            for (std::uint16_t i = 0; i < device->config_field_count; i++) {
                const ConfigField& field = device->config_fields[i];
                add(field.name, CK_FIELD, "CONFIG field: " + setting_names(field));
            }
        } else {
            std::string name = item.substr(0, equal);
            // Blanks are trimmed from both ends before the case-insensitive match against the
            // field names.
            name.erase(0, name.find_first_not_of(" \t"));
            name.erase(name.find_last_not_of(" \t") + 1);
            for (std::uint16_t i = 0; i < device->config_field_count; i++) {
                const ConfigField& field = device->config_fields[i];
                if (!equals_ignoring_case(field.name, name)) continue;
                for (std::uint8_t s = 0; s < field.setting_count; s++)
                    add(field.settings[s].name, CK_ENUM_MEMBER, std::string(field.name) + "=" + field.settings[s].name);
            }
        }
        return items;
    }

    // Every keyword-table entry is offered, labelled as an instruction, function or directive
    // according to its token kind.
    for (int k = 0; k < KEYWORD_COUNT; k++) {
        int kind = TK_KW_INCLUDE + k;
        if (is_mnemonic(kind)) {
            add(keyword_table[k], CK_KEYWORD, "instruction");
        } else {
            // The token kinds from DEFINED to CHRVAL are offered as functions.
            bool function = kind >= TK_KW_DEFINED && kind <= TK_KW_CHRVAL;
            add(keyword_table[k], function ? CK_FUNCTION : CK_KEYWORD, function ? "function" : "directive");
        }
    }
    // Enhanced mnemonics are offered only for an enhanced-core device, not when the device is
    // unknown.
    if (analysis.device && analysis.device->core == CORE_14BIT_ENHANCED)
        for (const char* mnemonic : enhanced_mnemonic_table) add(mnemonic, CK_KEYWORD, "instruction");
    add("banksel", CK_KEYWORD, "directive");
    add("pagesel", CK_KEYWORD, "directive");
    add("high", CK_FUNCTION, "function");
    add("low", CK_FUNCTION, "function");

    // Local names of the innermost LOCAL block around the position, then
    // the global names.
    std::int32_t line = 0, column = 0;
    if (map) map->to_assembler(position, line, column);
    std::vector<bool> ids = files_of(analysis, path);
    const SourceIndex& index = analysis.index;
    int innermost = -1;
    // Of the LOCAL blocks in this file that contain the line, the last one in index order is kept
    // as the innermost.
    for (std::size_t b = 0; b < index.blocks.size(); b++) {
        const Block& block = index.blocks[b];
        if (block.kind != BlockKind::local || !in_files(ids, block.file)) continue;
        if (block.first_line <= line && (block.last_line == 0 || line <= block.last_line))
            innermost = static_cast<int>(b);
    }
    for (const Definition& d : index.definitions) {
        // Local names from other blocks are left out, and so is every local name when the position
        // is in no block.
        if (d.local && (innermost < 0 || d.block != innermost)) continue;
        int kind = d.kind == DefinitionKind::macro   ? CK_MODULE
                   : d.kind == DefinitionKind::set   ? CK_VARIABLE
                   : d.kind == DefinitionKind::label ? CK_VALUE
                                                     : CK_CONSTANT;
        add(d.name, kind,
            d.kind == DefinitionKind::macro ? "macro" : std::string(kind_word(d.kind)) + " " + hex(d.value));
    }
    // Device names come last, so a program symbol with the same spelling keeps its own kind and
    // detail.
    if (analysis.device)
        for (const DeviceName& entry : device_names(*analysis.device, include_dirs))
            add(entry.name, entry.is_register ? CK_VARIABLE : CK_CONSTANT, entry.detail);
    return items;
}

json document_symbols(const Analysis& analysis, const std::string& path) {
    json out = json::array();
    const TextMap* map = analysis.map(path);
    if (!map) return out;
    std::vector<bool> ids = files_of(analysis, path);
    const SourceIndex& index = analysis.index;
    // Local symbols are collected per block and attached as children when that block's entry is
    // built.
    std::vector<json> local_children(index.blocks.size(), json::array());
    std::set<int> entities;  // one entry per symbol: its first definition here
    for (const Definition& d : index.definitions) {
        // Macros are left to the block entries below, and a symbol defined more than once in this
        // file is listed only at its first definition.
        if (!in_files(ids, d.span.file) || d.kind == DefinitionKind::macro || !entities.insert(d.entity).second)
            continue;
        int kind = d.kind == DefinitionKind::label ? SY_FUNCTION
                   : d.kind == DefinitionKind::set ? SY_VARIABLE
                                                   : SY_CONSTANT;
        // Local names get an '=' prefix in the outline.
        json symbol = {{"name", d.local ? "=" + d.name : d.name},
                       {"kind", kind},
                       {"detail", std::string(kind_word(d.kind)) + " " + hex(d.value)},
                       {"range", line_range(*map, d.span.line)},
                       {"selectionRange", span_range(*map, d.span)}};
        // A local definition with no block goes at the top level.
        if (d.local && d.block >= 0)
            local_children[static_cast<std::size_t>(d.block)].push_back(symbol);
        else
            out.push_back(symbol);
    }
    for (std::size_t b = 0; b < index.blocks.size(); b++) {
        const Block& block = index.blocks[b];
        if (!in_files(ids, block.file)) continue;
        json range = block_range(*map, block.first_line, block.last_line);
        // The selection range is the block's first line, which lies inside the block's range.
        json symbol = {{"range", range}, {"selectionRange", line_range(*map, block.first_line)}};
        if (block.kind == BlockKind::macro) {
            symbol["name"] = block.name.empty() ? "macro" : block.name;
            symbol["kind"] = SY_METHOD;
            symbol["detail"] = "macro";
        } else {
            symbol["name"] = "LOCAL";
            symbol["kind"] = SY_NAMESPACE;
            // Editor lines count from 0, so 1 is added to give the line number a user reads.
            symbol["detail"] = "line " + std::to_string(map->editor_line(block.first_line) + 1);
            symbol["children"] = local_children[b];
        }
        out.push_back(symbol);
    }
    // In the order of the document.
    std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) {
        // Because the sort is stable, entries starting on the same line keep their earlier order:
        // definitions before blocks.
        return a["range"]["start"]["line"].get<int>() < b["range"]["start"]["line"].get<int>();
    });
    return out;
}

}  // namespace tarvek::lsp
