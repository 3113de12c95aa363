#pragma once
// The v4 compiler's statement operations, each taking the text of one statement and rewriting or
// consuming it; ParseScriptFile (LegacyV4.hpp) runs them over a file.

#include "legacy/scripts/LegacyScriptCompiler.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v4
{

// The v4 vocabulary, language rules and store as the front end sees them.
extern const CompilerGeneration compilerGeneration;

// publicalias / privatealias VALUE:NAME
void CheckAliasText(ScriptCompiler &c, char *text);
// publicvalue / privatevalue NAME = VALUE: one word of code, used as local[position]
void CheckStaticText(ScriptCompiler &c, char *text);
// publictable / privatetable NAME[SIZE] or NAME with values up to endtable: true when values follow
bool CheckTableText(ScriptCompiler &c, char *text);
void ReadTableValues(ScriptCompiler &c, char *text);
// if, while and foreach into their opcode calls, opening their jump records
void ConvertConditionalStatement(ScriptCompiler &c, char *text);
void ConvertSwitchStatement(ScriptCompiler &c, char *text);
void ConvertArithmeticSyntax(ScriptCompiler &c, char *text);
// A case label found by the case scan: widens the open switch's range.
void CheckCaseNumber(ScriptCompiler &c, char *text);
// case and default labels while compiling: true when the statement was one.
bool ReadSwitchCase(ScriptCompiler &c, char *text);
void ConvertFunctionText(ScriptCompiler &c, char *text);

} // namespace v4
} // namespace Legacy
} // namespace Zelk
