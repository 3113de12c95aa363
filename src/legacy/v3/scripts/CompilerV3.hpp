#pragma once
// The v3 compiler's statement operations, each taking the text of one statement and rewriting or
// consuming it; ParseScriptFile (LegacyV3.hpp) runs them over a file.

#include "legacy/scripts/LegacyScriptCompiler.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v3
{

// The v3 vocabulary, language rules and store as the front end sees them.
extern const CompilerGeneration compilerGeneration;

// #alias VALUE:NAME, for the file being compiled
void CheckAliasText(ScriptCompiler &c, char *text);
// if and while into their opcode calls, opening their jump records
void ConvertIfWhileStatement(ScriptCompiler &c, char *text);
void ConvertSwitchStatement(ScriptCompiler &c, char *text);
void ConvertArithmeticSyntax(ScriptCompiler &c, char *text);
// A case label found by the case scan: widens the open switch's range.
void CheckCaseNumber(ScriptCompiler &c, char *text);
// case and default labels while compiling: true when the statement was one.
bool ReadSwitchCase(ScriptCompiler &c, char *text);
void ConvertFunctionText(ScriptCompiler &c, char *text);

} // namespace v3
} // namespace Legacy
} // namespace Zelk
