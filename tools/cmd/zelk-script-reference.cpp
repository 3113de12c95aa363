// zelk-script-reference: writes the per-entry lists of the v3 and v4 script references from the script tables.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Regenerates the marked lists in a Markdown reference from the engine's script tables. SectionsV3
// or SectionsV4 includes the tables with macros that turn each table entry into a row of text, and
// Splice puts the finished lists between their markers in a copy of the document held in memory.
// main compares that copy with what it read: with --check a difference only sets the exit status,
// otherwise the new text replaces the file through a temporary one.
const char *const usageText =
    "usage: %s [--check] v3|v4 FILE.md\n"
    "\n"
    "Rewrites the generated lists of a script reference (opcodes, built-in words, variables and,\n"
    "for v4, native functions) from the engine's script tables. Each list sits between the lines\n"
    "<!-- generated: NAME --> and <!-- end generated: NAME -->; everything outside them is left as\n"
    "it is.\n"
    "\n"
    "  --check   changes nothing: exits 1 when FILE.md differs from what the tables give.\n"
    "\n"
    "Exit status: 0 when the file is (or now is) up to date; 1 when it differs (--check), a marker\n"
    "is missing or the file cannot be read or written; 2 for wrong arguments.\n";

// Markdown table cells: a bar ends the cell, a star or underscore starts emphasis, an angle
// bracket may open an HTML tag.
std::string Cell(const char *text)
{
    // Puts a backslash before each special character, so "a|b" becomes "a\|b" and stays in one
    // cell. The loop stops before the terminating zero, which strchr would otherwise count as
    // found.
    std::string out;
    for (const char *c = text; *c; ++c) {
        if (std::strchr("|*_<\\`", *c))
            out += '\\';
        out += *c;
    }
    return out;
}

// The name must equal the NAME in the document's markers. The body has to end with a newline,
// since the closing marker follows it directly.
struct Section {
    const char *name;
    std::string body;
};

std::string OpcodeHeader() { return "| # | Opcode | Operands | What it does |\n|---:|---|---:|---|\n"; }
std::string ValueHeader() { return "| # | Word | Value |\n|---:|---|---:|\n"; }
std::string VariableHeader() { return "| # | Variable | Meaning |\n|---:|---|---|\n"; }

// The rest may span several columns if it brings its own bars: number 5, name Foo and rest "2 |
// adds" give "| 5 | `Foo` | 2 | adds |". The number of cells must fit the header used for that
// list.
std::string Row(int number, const char *name, const std::string &rest)
{
    return "| " + std::to_string(number) + " | `" + name + "` | " + rest + " |\n";
}

std::vector<Section> SectionsV3()
{
    std::string opcodes = OpcodeHeader(), aliases = ValueHeader(), variables = VariableHeader();
// Each macro is a complete statement, so the include below expands inside this function into a run
// of appends, and rows keep the order of the table. Operand count and meaning fill the last two
// columns.
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) \
    opcodes += Row(number, name, std::to_string(operands) + " | " + Cell(meaning));
#define LEGACY_ALIAS(number, name, value) aliases += Row(number, name, value);
#define LEGACY_VARIABLE(number, ident, name, meaning) variables += Row(number, name, Cell(meaning));
#define LEGACY_VARIABLE_RESERVED(number) variables += "| " #number " | (reserved) | no source word reaches it |\n";
#include "legacy/v3/scripts/ScriptTableV3.inc"
    return { { "opcodes", opcodes }, { "aliases", aliases }, { "variables", variables } };
}

std::vector<Section> SectionsV4()
{
    std::string opcodes = OpcodeHeader(), values = ValueHeader(), variables = VariableHeader();
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) \
    opcodes += Row(number, name, std::to_string(operands) + " | " + Cell(meaning));
#define LEGACY_VALUE(number, name, value) values += Row(number, name, value);
#define LEGACY_VARIABLE(number, ident, name, meaning) variables += Row(number, name, Cell(meaning));
#define LEGACY_VARIABLE_RESERVED(number) variables += "| " #number " | (reserved) | no source word reaches it |\n";
#include "legacy/v4/scripts/ScriptTableV4.inc"
    std::string natives = "| # | Native function |\n|---:|---|\n";
    // Native functions are numbered by their position in the table, from 0, so an entry inserted
    // in the middle shifts the numbers of those after it.
    int nativeNumber    = 0;
#define LEGACY_NATIVE(name, function) natives += "| " + std::to_string(nativeNumber++) + " | `" name "` |\n";
#include "legacy/v4/scripts/NativesV4.inc"
    return { { "opcodes", opcodes }, { "values", values }, { "variables", variables }, { "natives", natives } };
}

// Replaces the text between each section's markers; false (with a message) when a marker is missing.
bool Splice(std::string &text, const std::vector<Section> &sections, const char *file)
{
    for (const Section &section : sections) {
        std::string open  = std::string("<!-- generated: ") + section.name + " -->\n";
        std::string close = std::string("<!-- end generated: ") + section.name + " -->";
        // The opening marker is matched with its newline, so a marker line ending in "\r\n" is not
        // found. The closing marker is sought only from there on, and a missing opening marker
        // passes npos on to end, which lets one test cover both.
        size_t begin      = text.find(open);
        size_t end        = begin == std::string::npos ? begin : text.find(close, begin);
        if (end == std::string::npos) {
            std::fprintf(stderr, "%s: the markers of the list \"%s\" are missing\n", file, section.name);
            return false;
        }
        // Moves past the marker line so that both markers survive. For the list "values" the
        // opening marker is 27 characters long: with begin at 100 and end at 400, the 273
        // characters from 127 on are replaced.
        begin += open.size();
        text.replace(begin, end - begin, section.body);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    int arg    = 1;
    if (arg < argc && !std::strcmp(argv[arg], "--check")) {
        check = true;
        ++arg;
    }
    // The count is tested first, so argv[arg] is read only when it exists. As --check is accepted
    // only as the first word, it fails here in any other place.
    if (argc - arg != 2 || (std::strcmp(argv[arg], "v3") && std::strcmp(argv[arg], "v4"))) {
        std::fprintf(stderr, usageText, argv[0]);
        return 2;
    }
    const bool v4    = !std::strcmp(argv[arg], "v4");
    const char *file = argv[arg + 1];

    // Binary mode here and for writing keeps line endings untouched, so the comparisons below are
    // byte for byte.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", file);
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string old = buffer.str();
    std::string text      = old;
    // Splice may have replaced some lists before it meets a missing marker; returning here drops
    // that half-done copy and leaves the file alone.
    if (!Splice(text, v4 ? SectionsV4() : SectionsV3(), file))
        return 1;

    if (check) {
        if (text == old)
            return 0;
        std::fprintf(stderr,
                     "%s differs from the %s script tables. Regenerate it with\n"
                     "    build/tools/zelk-script-reference %s %s\n"
                     "and commit the result.\n",
                     file, argv[arg], argv[arg], file);
        return 1;
    }
    if (text == old)
        return 0;
    // The new text goes to a file beside the target, so a failed write cannot damage the existing
    // document.
    std::string temp = std::string(file) + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing brings write errors to light before the rename, and a failed open ends up here
        // too. The enclosing block closes the stream before the file is renamed.
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot be written\n", temp.c_str());
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), file) != 0) {
        std::fprintf(stderr, "%s: cannot be replaced\n", file);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
