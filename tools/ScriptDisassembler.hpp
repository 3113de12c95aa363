#pragma once
// Prints a legacy script store (v3 or v4) as readable instructions: each event and function from its
// entry point to the opcode that ends it, one instruction a line in the source's own notation, with the
// words of each structure's jump record beside the statement that opens it.

#include <cstdint>
#include <string>

namespace Zelk
{

// Every compiled event of every object type, then every function with an entry point.
std::string DisassembleStore(int32_t version);

// One event (up to its End) or function (up to its return outside every structure), from the
// absolute code and jump-table positions of its entry point. Positions are printed relative to
// codeStart, as the jump records hold them.
std::string DisassembleEntry(int32_t version, int32_t codeStart, int32_t jumpStart, bool function);

} // namespace Zelk
