// The v3 drawing, palette and text-menu opcodes. Stand-in: no opcode is known here.

#include "Zelk.hpp"
#include "legacy/v3/MachineV3Shared.hpp"

using namespace Zelk;

bool Legacy::v3::RunPresentationOpcode(int32 opcode, OpcodeContext &context) { return false; }
