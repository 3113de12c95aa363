// A mod logic library whose unload entry reads its own blocks, built against the public game-logic
// header alone. Its link entry takes a block of the stage pool for its globals and fills it, registers
// a class and gives it its static record (as a scene load gives every class it lists), and loads the
// mod's sheet "Reader.gif" with global scope. UnloadMod reads all three and appends what it found to
// the file named by ZELK_MOD_TRACE, one line, so that a test sees it after the library has closed:
//   "unload globals=<whole|changed|null> static=<whole|changed|null> sheet=<whole|changed|gone>"
#include "Zelk/GameAPI.h"

#include <cstdio>
#include <cstdlib>

using namespace ZelkGame;

namespace
{

constexpr int32 Mark = 0x5EED;

struct ReaderStatic {
    Object header;
    int32 mark;
};

struct ReaderGlobals {
    int32 marks[16];
};

ModFunctions *Mod = nullptr;
ReaderGlobals *globals = nullptr;
ReaderStatic *record = nullptr;
int32 sheet = -1;

const char *GlobalsSeen()
{
    if (!globals)
        return "null";
    for (int32 m = 0; m < 16; ++m) {
        if (globals->marks[m] != Mark + m)
            return "changed";
    }
    return "whole";
}

const char *RecordSeen() { return !record ? "null" : record->mark == Mark ? "whole" : "changed"; }

// The sheet is read through the engine's own table: a freed slot has no pixels.
const char *SheetSeen()
{
    GFXSurface *surface = sheet >= 0 ? Mod->GetSpriteSurface((uint16)sheet) : nullptr;
    if (!surface || !surface->pixels || surface->scope != ScopeGlobal)
        return "gone";
    return surface->width == 8 && surface->height == 8 && surface->pixels[0] == 1 ? "whole" : "changed";
}

} // namespace

extern "C" {
ZELK_GAME_EXPORT_DATA ModVersionInfo modInfo = ModVersion;
}

ZELK_GAME_EXPORT bool LinkModLogic(EngineInfo *info, const char *modID)
{
    Mod = ModTable(info);
    EngineFunctions *engine = info->functionTable;

    Mod->RegisterGlobals(nullptr, (void **)&globals, sizeof(ReaderGlobals));
    if (globals) {
        for (int32 m = 0; m < 16; ++m) globals->marks[m] = Mark + m;
    }

    Mod->RegisterObject((Object **)&record, nullptr, "UnloadReader", sizeof(Entity), sizeof(ReaderStatic), 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    engine->RegisterStaticVariables((void **)&record, "UnloadReader", sizeof(ReaderStatic));
    if (record)
        record->mark = Mark;

    sheet = engine->LoadSpriteSheet("Reader.gif", ScopeGlobal);
    return globals && record && sheet >= 0 && modID;
}

ZELK_GAME_EXPORT void UnloadMod()
{
    const char *path = getenv("ZELK_MOD_TRACE");
    FILE *file = path ? fopen(path, "a") : nullptr;
    if (!file)
        return;
    fprintf(file, "unload globals=%s static=%s sheet=%s\n", GlobalsSeen(), RecordSeen(), SheetSeen());
    fclose(file);
}
