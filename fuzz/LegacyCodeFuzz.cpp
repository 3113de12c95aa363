// Code words for both script machines: the input's bytes become the code and jump-table words of
// object type 1 in the store of the machine its first byte picks, and the real object passes and
// draw lists run a few updates of a handful of entities of that type under a small instruction
// budget per event and per input. Seeds are the compiler fixtures and a sample script, compiled and
// written back as inputs.
//
// The input, from its first byte:
//   byte 0       the machine: v3 when even, v4 when odd
//   then items, each opening with a head byte h:
//     h below the machine's opcode count: instruction h, then each operand its opcode takes as a kind
//       byte k and what k asks for:
//         k & 3 == 0  the integer k >> 2 as a signed 6-bit number (0x00 is 0, 0xFC is -1)
//         k & 3 == 1  a variable: its number in the next byte; bits 2-3 of k the index form (none,
//                     [n], [+n], [-n]) and, with an index, bit 4 where n comes from (the value itself,
//                     or the array-position register it names) and then a value byte for n
//         k & 3 == 2  an integer: a value byte
//         k & 3 == 3  a string of k >> 2 characters, the bytes that follow
//     0xFD e       entry e starts at the next code word and jump-table word: the events of type 1 in
//                  their order (v3 main, player interaction, draw, start-up; v4 update, draw,
//                  start-up), then functions 0, 1, ...; an entry no item names starts at word 0
//     0xFE v       one jump-table word, a value byte
//     0xFF         one code word: the four bytes after it, little-endian (any opcode or operand kind)
//     any other h  instruction h modulo the opcode count
//   A value byte b is b read as a signed byte, but 0xF0-0xFE stand for edge values (the table below)
//   and after 0xFF four bytes give the value, little-endian. Bytes past the input's end read as 0, so
//   a cut instruction ends in integer operands 0.
// So `00 68 00 02 f3 02 f3` is the v3 instruction TransformVertices(0, 2147483647, 2147483647).
#include "FuzzLegacy.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Object.hpp"

#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyObjects.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace ZelkFuzz;

namespace
{

enum ItemHeads { HEAD_ENTRY = 0xFD, HEAD_JUMP = 0xFE, HEAD_WORD = 0xFF };
enum KindBytes { KIND_SMALL = 0, KIND_VARIABLE = 1, KIND_INTEGER = 2, KIND_STRING = 3 };

#define VALUE_EDGES (0xF0)
#define VALUE_WIDE  (0xFF)
const int32 edgeValues[VALUE_WIDE - VALUE_EDGES] = {
    INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX, -1, -2, 0x100, 0x10000, -0x10000, 0x7FFF, 0x8000, 0xFFFF,
    LEGACY_VERTEX_COUNT, LEGACY_V3_ENTITY_COUNT, LEGACY_SCRIPTCODE_SIZE,
};
static_assert(sizeof(edgeValues) / sizeof(edgeValues[0]) == 15);

// Instructions an event may run here, enough for every seed, and those all the events of an input
// may run together: code that never ends, in however many objects, costs an input little. A frame 64
// pixels wide keeps the cost of an instruction that fills it small too.
#define FUZZ_EVENT_BUDGET       (100)
#define FUZZ_INPUT_INSTRUCTIONS (15000)
#define FUZZ_FRAME_WIDTH        (64)
// The entries an input can name: the events, then the functions, one byte.
#define FUZZ_ENTRY_COUNT (256)

struct Machine {
    int32 generation;
    int32 opcodeCount;
};
const Machine machines[2] = { { 3, LEGACY_V3_OPCODE_COUNT }, { 4, LEGACY_V4_OPCODE_COUNT } };

inline int32 OperandCount(const Machine &m, int32 opcode)
{
    return m.generation == 3 ? Legacy::v3::functions[opcode].opcodeSize : Legacy::v4::functions[opcode].opcodeSize;
}

// ---- reading an input ----

struct Program {
    std::vector<int32> code;
    std::vector<int32> jumps;
    Legacy::ScriptEntryPoint entries[FUZZ_ENTRY_COUNT];
};

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t pos;

    bool More() const { return pos < size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    int32 Word()
    {
        uint32 w = 0;
        for (int32 i = 0; i < 4; ++i) w |= (uint32)Byte() << (8 * i);
        return (int32)w;
    }
    int32 Value()
    {
        const uint8_t b = Byte();
        if (b == VALUE_WIDE)
            return Word();
        if (b >= VALUE_EDGES)
            return edgeValues[b - VALUE_EDGES];
        return (int8_t)b;
    }
};

void ReadOperand(Reader &in, std::vector<int32> &code)
{
    const uint8_t k = in.Byte();
    switch (k & 3) {
        case KIND_SMALL: code.insert(code.end(), { Legacy::SCRIPTOPERAND_INTEGER, (int8_t)k >> 2 }); break;
        case KIND_VARIABLE: {
            const int32 form = (k >> 2) & 3, source = (k >> 4) & 1;
            const int32 variable = in.Byte();
            if (form == Legacy::SCRIPTINDEX_NONE)
                code.insert(code.end(), { Legacy::SCRIPTOPERAND_VARIABLE, form, variable });
            else
                code.insert(code.end(), { Legacy::SCRIPTOPERAND_VARIABLE, form, source, in.Value(), variable });
            break;
        }
        case KIND_INTEGER: code.insert(code.end(), { Legacy::SCRIPTOPERAND_INTEGER, in.Value() }); break;
        default: {
            char text[64];
            const int32 length = k >> 2;
            for (int32 c = 0; c < length; ++c) text[c] = (char)in.Byte();
            int32 words[Legacy::StringOperandWords(63)];
            const int32 count = Legacy::PackStringOperand(text, length, words, (int32)(sizeof(words) / sizeof(words[0])));
            code.insert(code.end(), words, words + count);
            break;
        }
    }
}

void ReadProgram(const Machine &m, const uint8_t *data, size_t size, Program &program)
{
    Reader in{ data, size, 1 };
    for (Legacy::ScriptEntryPoint &entry : program.entries) entry = { 0, 0 };
    while (in.More()) {
        const uint8_t head = in.Byte();
        if (head == HEAD_ENTRY) {
            program.entries[in.Byte()] = { (int32)program.code.size(), (int32)program.jumps.size() };
        }
        else if (head == HEAD_JUMP) {
            program.jumps.push_back(in.Value());
        }
        else if (head == HEAD_WORD) {
            program.code.push_back(in.Word());
        }
        else {
            const int32 opcode = head % m.opcodeCount;
            program.code.push_back(opcode);
            for (int32 o = OperandCount(m, opcode); o > 0; --o) ReadOperand(in, program.code);
        }
    }
}

// ---- writing a compiled store back as an input ----

inline int32 FindOpcode(const Machine &m, const char *name) { return m.generation == 3 ? Legacy::v3::FindOpcode(name) : Legacy::v4::FindOpcode(name); }

// The block and function opcodes, whose integer operands name jump records and functions.
bool IsFlowOpcode(const Machine &m, int32 opcode)
{
    return (opcode >= FindOpcode(m, "IfEqual") && opcode <= FindOpcode(m, "endswitch")) || opcode == FindOpcode(m, "CallFunction");
}

void WriteValue(Bytes &out, int32 v)
{
    if ((v >= 0 && v <= 0x7F) || (v >= -0x80 && v < (int8_t)VALUE_EDGES)) {
        out.push_back((uint8_t)v);
        return;
    }
    for (int32 e = 0; e < VALUE_WIDE - VALUE_EDGES; ++e) {
        if (edgeValues[e] == v) {
            out.push_back((uint8_t)(VALUE_EDGES + e));
            return;
        }
    }
    out.push_back(VALUE_WIDE);
    for (int32 i = 0; i < 4; ++i) out.push_back((uint8_t)((uint32)v >> (8 * i)));
}

// The operand at code[pc] as the items write it, when they can write it exactly: the position after
// it, or -1. `bend`, when given, replaces each integer operand.
int32 WriteOperand(const int32 *code, int32 pc, int32 end, int32 (*bend)(int32), Bytes &out)
{
    if (pc + 2 > end)
        return -1;
    const int32 kind = code[pc];
    if (kind == Legacy::SCRIPTOPERAND_INTEGER) {
        const int32 v = bend ? bend(code[pc + 1]) : code[pc + 1];
        if (v >= -32 && v <= 31)
            out.push_back((uint8_t)((uint32)v << 2 | KIND_SMALL));
        else {
            out.push_back(KIND_INTEGER);
            WriteValue(out, v);
        }
        return pc + 2;
    }
    if (kind == Legacy::SCRIPTOPERAND_VARIABLE) {
        const int32 form = code[pc + 1];
        if (form == Legacy::SCRIPTINDEX_NONE) {
            if (pc + 3 > end || (uint32)code[pc + 2] > 0xFF)
                return -1;
            out.insert(out.end(), { KIND_VARIABLE, (uint8_t)code[pc + 2] });
            return pc + 3;
        }
        if (form < Legacy::SCRIPTINDEX_ABSOLUTE || form > Legacy::SCRIPTINDEX_SUBTRACT || pc + 5 > end || (uint32)code[pc + 2] > 1
            || (uint32)code[pc + 4] > 0xFF)
            return -1;
        out.insert(out.end(), { (uint8_t)(KIND_VARIABLE | form << 2 | code[pc + 2] << 4), (uint8_t)code[pc + 4] });
        WriteValue(out, code[pc + 3]);
        return pc + 5;
    }
    if (kind == Legacy::SCRIPTOPERAND_STRING) {
        const int32 length = code[pc + 1];
        if (length < 0 || length > 63 || pc + Legacy::StringOperandWords(length) > end)
            return -1;
        char text[64];
        for (int32 c = 0; c < length; ++c) text[c] = (char)(((uint32)code[pc + 2 + c / 4] >> (24 - 8 * (c % 4))) & 0xFF);
        int32 words[Legacy::StringOperandWords(63)];
        const int32 count = Legacy::PackStringOperand(text, length, words, (int32)(sizeof(words) / sizeof(words[0])));
        if (!std::equal(words, words + count, code + pc))
            return -1;
        out.push_back((uint8_t)(length << 2 | KIND_STRING));
        out.insert(out.end(), text, text + length);
        return pc + count;
    }
    return -1;
}

struct StoreView {
    const int32 *code;
    int32 codeEnd;
    const int32 *jumps;
    int32 jumpEnd;
};

// The store's words up to its ends and the entry points given, as items: instructions where every
// operand can be written exactly and no entry starts inside them, single code words elsewhere.
Bytes WriteProgram(const Machine &m, const StoreView &store, std::vector<std::pair<Legacy::ScriptEntryPoint, int32>> entries, int32 (*bend)(int32))
{
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first.scriptCodePtr < b.first.scriptCodePtr; });
    Bytes out = { (uint8_t)(m.generation == 3 ? 0 : 1) };
    int32 pc = 0, jump = 0;
    size_t e = 0;
    auto jumpsUpTo = [&](int32 end) {
        for (; jump < end && jump < store.jumpEnd; ++jump) {
            out.push_back(HEAD_JUMP);
            WriteValue(out, store.jumps[jump]);
        }
    };
    for (;;) {
        for (; e < entries.size() && entries[e].first.scriptCodePtr <= pc; ++e) {
            jumpsUpTo(entries[e].first.jumpTablePtr);
            out.insert(out.end(), { HEAD_ENTRY, (uint8_t)entries[e].second });
        }
        if (pc >= store.codeEnd)
            break;
        const int32 bound = e < entries.size() && entries[e].first.scriptCodePtr < store.codeEnd ? entries[e].first.scriptCodePtr : store.codeEnd;
        const int32 opcode = store.code[pc];
        Bytes item;
        int32 next = -1;
        if ((uint32)opcode < (uint32)m.opcodeCount) {
            item.push_back((uint8_t)opcode);
            next = pc + 1;
            int32 (*const operandBend)(int32) = IsFlowOpcode(m, opcode) ? nullptr : bend;
            for (int32 o = OperandCount(m, opcode); o > 0 && next >= 0; --o) next = WriteOperand(store.code, next, bound, operandBend, item);
        }
        if (next < 0) {
            item = { HEAD_WORD };
            for (int32 i = 0; i < 4; ++i) item.push_back((uint8_t)((uint32)opcode >> (8 * i)));
            next = pc + 1;
        }
        out.insert(out.end(), item.begin(), item.end());
        pc = next;
    }
    jumpsUpTo(store.jumpEnd);
    return out;
}

// The events of `type` and every function the compilers left in the generation's store; with `bend`,
// every integer operand replaced but those of the block and function opcodes.
template <typename Generation>
Bytes WriteCompiledStore(const Machine &m, const Legacy::ScriptStore<Generation> &compiled, int32 type, int32 (*bend)(int32))
{
    std::vector<std::pair<Legacy::ScriptEntryPoint, int32>> entries;
    auto add = [&](const Legacy::ScriptEntryPoint &entry, int32 number) {
        if (entry.scriptCodePtr != LEGACY_EMPTY_CODE_PTR && number < FUZZ_ENTRY_COUNT)
            entries.push_back({ entry, number });
    };
    int32 n = 0;
    for (auto event : Generation::events) add(compiled.objectScriptList[type].*event, n++);
    for (int32 f = 0; f < compiled.scriptFunctionCount; ++f) add(compiled.scriptFunctionList[f].entryPoint, n + f);
    const StoreView store = { compiled.scriptCode, compiled.scriptCodePos, compiled.jumpTable, compiled.jumpTablePos };
    Bytes input = WriteProgram(m, store, entries, bend);
    if (bend)
        return input;

    // Read back, the input gives the store's words and entry points.
    Program read;
    ReadProgram(m, input.data(), input.size(), read);
    bool same = read.code == std::vector<int32>(store.code, store.code + store.codeEnd)
                && read.jumps == std::vector<int32>(store.jumps, store.jumps + store.jumpEnd);
    for (const auto &entry : entries)
        same = same && read.entries[entry.second].scriptCodePtr == entry.first.scriptCodePtr && read.entries[entry.second].jumpTablePtr == entry.first.jumpTablePtr;
    if (!same)
        input.clear();
    return input;
}

Bytes WriteCompiledStore(const Machine &m, int32 type, int32 (*bend)(int32) = nullptr)
{
    return m.generation == 3 ? WriteCompiledStore(m, Legacy::v3::state.scriptStore, type, bend)
                             : WriteCompiledStore(m, Legacy::v4::state.scriptStore, type, bend);
}

// ---- running ----

Program program;

// The entities of type 1: always active, active in the paused pass too, active inside the screen's
// window, one outside the window that a pass removes, and one active in x only (v4: in the small
// window, which it lies outside).
struct EntityPlan {
    int32 slot;
    uint8 priority;
    uint8 drawOrder;
    int32 x, y; // pixels
};
const EntityPlan entityPlans[] = {
    { 0, 1, 3, 20, 100 }, { 1, 2, 4, 40, 100 }, { 40, 0, 0, 30, 140 }, { 41, 4, 6, 3000, 140 }, { 42, 3, 7, 50, 2000 },
};

// The program's words at the start of a store, its entries as type 1's events (in bytecode order)
// and then as the functions, every function callable.
template <typename Generation> void InstallProgram(Legacy::ScriptStore<Generation> &store)
{
    std::copy(program.code.begin(), program.code.end(), store.scriptCode);
    std::copy(program.jumps.begin(), program.jumps.end(), store.jumpTable);
    store.scriptCodePos = (int32)program.code.size();
    store.jumpTablePos  = (int32)program.jumps.size();
    int32 e = 0;
    for (auto event : Generation::events) store.objectScriptList[1].*event = program.entries[e++];
    for (int32 f = 0; f < LEGACY_FUNCTION_COUNT; ++f)
        store.scriptFunctionList[f].entryPoint = e + f < FUZZ_ENTRY_COUNT ? program.entries[e + f] : Legacy::ScriptEntryPoint{ 0, 0 };
    store.scriptFunctionCount = LEGACY_FUNCTION_COUNT;
}

// The entity of a plan, of type 1 and otherwise fresh.
template <typename Entity> Entity &PlaceEntity(Entity *list, const EntityPlan &plan)
{
    Entity &e   = list[plan.slot];
    e           = Entity{};
    e.type      = 1;
    e.priority  = plan.priority;
    e.drawOrder = plan.drawOrder;
    e.xpos      = plan.x << 16;
    e.ypos      = plan.y << 16;
    e.scale     = 512;
    e.alpha     = 0xFF;
    return e;
}

void InstallV3()
{
    using namespace Legacy::v3;
    using Legacy::v3::state, Legacy::v3::Entity;
    ClearScriptData();
    InstallProgram(state.scriptStore);
    SetObjectTypeName("Fuzz", 1);

    for (const EntityPlan &plan : entityPlans) PlaceEntity(state.objectEntityList, plan);
    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        Player &player           = state.playerList[p];
        player                   = Player{};
        player.entityNo          = p;
        player.entity            = &state.objectEntityList[p];
        player.xpos              = state.objectEntityList[p].xpos;
        player.ypos              = state.objectEntityList[p].ypos;
        player.visible           = 1;
        player.tileCollisions    = 1;
        player.objectInteraction = 1;
        player.gravity           = 1;
        player.topSpeed          = 0x60000;
        player.acceleration      = 0xC00;
    }
    state.activePlayerCount = 2;
}

void InstallV4()
{
    using namespace Legacy::v4;
    using Legacy::v4::state, Legacy::v4::Entity;
    ClearScriptData();
    InstallProgram(state.scriptStore);
    ForgetDecodedScripts();
    SetObjectTypeName("Fuzz", 1);

    for (const EntityPlan &plan : entityPlans) {
        Entity &e            = PlaceEntity(state.objectEntityList, plan);
        e.groupID            = 1;
        e.visible            = 1;
        e.tileCollisions     = 1;
        e.objectInteractions = 1;
    }
    // Priority 6: the small window.
    state.objectEntityList[42].priority = 6;
}

// The sheet every input's scripts find in slot 0.
void LoadSprites()
{
    Legacy::ClearGraphicsData();
    Legacy::AddGraphicsFile(FUZZ_LEGACY_SHEET);
}

// The start-up pass empties the animation data and a script loads its own file; a type whose
// start-up loaded none gets the sample file, so that its animation and hitboxes have frames to read.
void GiveAnimation(Legacy::AnimationFile **file)
{
    if (!*file || !(*file)->animCount)
        *file = Legacy::AddAnimationFile(FUZZ_LEGACY_ANIMATION);
}

// A small stage in memory for the collision code: layer 0 of 4 x 2 chunks whose lower row is chunk 1,
// a chunk of solid tiles with flat floors, over a tile sheet of noise; a title, and the 3D matrices.
void SetUpStage()
{
    Legacy::TileLayer &layer = Legacy::stageLayouts[0];
    layer.type               = Legacy::LAYER_HSCROLL;
    layer.xsize              = 4;
    layer.ysize              = 2;
    for (int32 x = 0; x < 4; ++x) layer.tiles[LEGACY_LAYER_SIZE + x] = 1;
    Legacy::Tiles128x128 &tiles = Legacy::tiles128x128;
    for (int32 t = 0; t < LEGACY_CHUNK_TILES; ++t) {
        const int32 e = LEGACY_CHUNK_TILES + t;
        tiles.tileIndex[e]  = (uint16)(1 + t % 3);
        tiles.gfxDataPos[e] = tiles.tileIndex[e] << 8;
        tiles.direction[e]  = (uint8)(t % 4);
        // Collision flags 0: solid on every side, in both planes.
        tiles.collisionFlags[0][e] = tiles.collisionFlags[1][e] = 0;
    }
    for (Legacy::CollisionMasks &masks : Legacy::collisionMasks)
        for (int32 t = 1; t < 4; ++t)
            for (int32 i = 0; i < 16; ++i) {
                masks.floorMasks[t * 16 + i] = (int8)(t == 2 ? i / 2 : 0);
                masks.roofMasks[t * 16 + i]  = 15;
                masks.lWallMasks[t * 16 + i] = 0;
                masks.rWallMasks[t * 16 + i] = 15;
            }
    const Bytes pixels = Noise(sizeof(Legacy::tilesetGFXData), 5);
    memcpy(Legacy::tilesetGFXData, pixels.data(), sizeof(Legacy::tilesetGFXData));
    // No slot draws the layer: drawing layers is most of a frame's time, and the stage-run target
    // covers them. A script may still set a slot.
    for (int32 s = 0; s < LEGACY_LAYER_SLOTS; ++s) Legacy::activeTileLayers[s] = LEGACY_NO_LAYER;
    Legacy::tLayerMidPoint = 3;
    strcpy(Legacy::titleCardText, "FUZZ ZONE-2");
    Legacy::titleCardWord2 = 5;
    // The 3D scene starts with no turn or move: a script's vertices reach the frame as they are.
    Legacy::SetIdentityMatrix(&Legacy::matWorld);
    Legacy::SetIdentityMatrix(&Legacy::matView);
    Legacy::InitCameras();
}

// One update: the running pass and the stage's draw lists, as the running state draws them.
void UpdateV3()
{
    Legacy::v3::ProcessObjects();
    Legacy::v3::DrawStageGFX();
}

void UpdateV4(void (*pass)())
{
    pass();
    Legacy::v4::DrawStageGFX();
}

} // namespace

namespace
{

void AddStoreSeed(SeedWriter &seeds, const std::string &name, const Bytes &input)
{
    if (input.empty()) {
        fprintf(stderr, "the seed %s does not read back as the store it was written from\n", name.c_str());
        seeds.failed = true;
        return;
    }
    seeds.Add(name, input);
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    SetUpLegacyGame(3, FUZZ_FRAME_WIDTH);
    SetUpStage();
    SaveLegacyState();
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    SetUpLegacyGame(3, FUZZ_FRAME_WIDTH);
    NameFixtureWords();
    for (const ScriptFixtureGroup &group : ScriptFixtureGroups()) {
        const int32 type = CompileScriptFixtures(group);
        if (!type) {
            fprintf(stderr, "the fixture %s of v%d does not compile: %s\n", group.files.back().c_str(), group.generation, Legacy::scriptErrorMessage);
            seeds.failed = true;
            continue;
        }
        const std::string name = group.files.back().substr(0, group.files.back().size() - 4);
        AddStoreSeed(seeds, "v" + std::to_string(group.generation) + "-" + name, WriteCompiledStore(machines[group.generation - 3], type));
    }
    for (int32 generation : { 3, 4 }) {
        const Machine &m = machines[generation - 3];
        if (generation == 3)
            Legacy::v3::ClearScriptData();
        else
            Legacy::v4::ClearScriptData();
        if (!CompileScriptText(generation, "Sample.txt", SampleScript(generation), 1)) {
            fprintf(stderr, "the v%d sample script does not compile: %s\n", generation, Legacy::scriptErrorMessage);
            seeds.failed = true;
            continue;
        }
        AddStoreSeed(seeds, "v" + std::to_string(generation) + "-sample", WriteCompiledStore(m, 1));
        // The same code with every integer at an end of int32: positions, sizes, counts and indexes
        // that overflow whatever adds to them.
        AddStoreSeed(seeds, "v" + std::to_string(generation) + "-sample-int32-max", WriteCompiledStore(m, 1, [](int32) { return INT32_MAX; }));
        AddStoreSeed(seeds, "v" + std::to_string(generation) + "-sample-int32-min", WriteCompiledStore(m, 1, [](int32) { return INT32_MIN; }));
    }
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    if (!size)
        return;
    const Machine &m = machines[data[0] & 1];
    program.code.clear();
    program.jumps.clear();
    ReadProgram(m, data, size, program);
    // The last word of each array stays End, for the events no script defines.
    if (program.code.size() > LEGACY_SCRIPTCODE_SIZE - 1)
        program.code.resize(LEGACY_SCRIPTCODE_SIZE - 1);
    if (program.jumps.size() > LEGACY_JUMPTABLE_SIZE - 1)
        program.jumps.resize(LEGACY_JUMPTABLE_SIZE - 1);

    RestoreLegacyState();
    SetEventAllowance(FUZZ_EVENT_BUDGET, FUZZ_INPUT_INSTRUCTIONS);
    Legacy::gameMode  = 1;
    Legacy::stageMode = 1;

    // The start-up event's entry: the last of the generation's events.
    const int32 startupEntry = m.generation == 3 ? 3 : 2;
    if (m.generation == 3) {
        InstallV3();
        LoadSprites();
        Legacy::v3::ProcessStartupObjects();
        GiveAnimation(&Legacy::v3::state.scriptStore.objectScriptList[1].animationFile);
        for (Legacy::v3::Player &player : Legacy::v3::state.playerList) player.animationFile = Legacy::v3::state.scriptStore.objectScriptList[1].animationFile;
        for (int32 u = 0; u < 3; ++u) UpdateV3();
        Legacy::v3::ProcessPausedObjects();
        for (int32 list = 0; list < LEGACY_DRAWLIST_COUNT; ++list) Legacy::v3::DrawObjectList(list);
        UpdateV3();
    }
    else {
        InstallV4();
        LoadSprites();
        Legacy::v4::ProcessStartupObjects();
        GiveAnimation(&Legacy::v4::state.scriptStore.objectScriptList[1].animationFile);
        for (int32 u = 0; u < 2; ++u) UpdateV4(Legacy::v4::ProcessObjects);
        UpdateV4(Legacy::v4::ProcessFrozenObjects);
        UpdateV4(Legacy::v4::Process2PObjects);
        Legacy::v4::ProcessPausedObjects();
        for (int32 list = 0; list < LEGACY_DRAWLIST_COUNT; ++list) Legacy::v4::DrawObjectList(list);
        UpdateV4(Legacy::v4::ProcessObjects);
    }
    SetEventAllowance(0, 0);
    // Type 1's start-up event runs whenever it has code: when the counter saw no event then, the
    // passes reach the machines past it and nothing bounds an input of endless loops.
    if (Legacy::HasCode(m.generation == 3 ? Legacy::v3::state.scriptStore.scriptCode : Legacy::v4::state.scriptStore.scriptCode, program.entries[startupEntry])
        && !EventsRun() && !EventsHeldBack()) {
        fprintf(stderr, "the object passes ran no event through the fuzz event counter\n");
        abort();
    }
}
