// The script stores of both generations as stand-ins: the object scripts and type names exist, a
// reset empties them and the sheets and animations, bytecode files are not read.

#include "Zelk.hpp"
#include "legacy/LegacyAnimation.hpp"
#include "legacy/LegacySurfaces.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

// Each generation has its own script and name tables, indexed by object type, and both go through
// the same helpers. A clear resets the shared animations first, then empties the tables, then
// names type 0. Loading bytecode leaves the tables untouched.
Legacy::v3::ObjectScript Legacy::v3::objectScriptList[LEGACY_OBJECTTYPE_COUNT];
char Legacy::v3::typeNames[LEGACY_OBJECTTYPE_COUNT][LEGACY_TYPENAME_SIZE];
Legacy::v4::ObjectScript Legacy::v4::objectScriptList[LEGACY_OBJECTTYPE_COUNT];
char Legacy::v4::typeNames[LEGACY_OBJECTTYPE_COUNT][LEGACY_TYPENAME_SIZE];

namespace
{

template <typename Script> void ResetObjectScripts(Script *scripts, char (*names)[LEGACY_TYPENAME_SIZE])
{
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        memset(&scripts[t], 0, sizeof(Script));
        // Must follow the memset, which would zero the pointer; a cleared script thus refers to
        // the first animation file.
        scripts[t].animationFile = &Legacy::animationFileList[0];
        names[t][0]              = 0;
    }
}

void StoreTypeName(char (*names)[LEGACY_TYPENAME_SIZE], const char *name, int32 type)
{
    if (type < 0 || type >= LEGACY_OBJECTTYPE_COUNT)
        return;
    if (!name)
        name = "";
    int32 length = 0;
    // Spaces are skipped and do not count towards the length, so "Blank Object" is stored as
    // "BlankObject". The limit keeps one byte for the terminator.
    for (const char *c = name; *c && length < LEGACY_TYPENAME_SIZE - 1; ++c) {
        if (*c != ' ')
            names[type][length++] = *c;
    }
    names[type][length] = 0;
    PrintLog(PRINT_NORMAL, "Set Object (%d) name to: %s", type, name);
}

void LogBytecodeOnce(bool *logged, const char *generation, bool32 isGlobal)
{
    if (*logged)
        return;
    // The first call picks the wording: after a game-wide load has logged, a later stage load of
    // that generation logs nothing.
    PrintLog(PRINT_NORMAL, "%s bytecode is not read in this build: the %s scripts stay empty", generation, isGlobal ? "game-wide" : "stage");
    *logged = true;
}

} // namespace

void Legacy::v3::ClearScriptData()
{
    ClearGraphicsData();
    ClearAnimationData();
    // Points each player back at the entity slot of its own number; v4's clear has no such step.
    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        playerList[p].entity        = &objectEntityList[p];
        playerList[p].animationFile = &animationFileList[0];
    }
    ResetObjectScripts(objectScriptList, typeNames);
    // Has to come after the reset, which blanks every name including this one.
    SetObjectTypeName("Blank Object", 0);
}

void Legacy::v4::ClearScriptData()
{
    ClearAnimationData();
    ResetObjectScripts(objectScriptList, typeNames);
    SetObjectTypeName("Blank Object", 0);
}

void Legacy::v3::LoadBytecode(int32 firstTypeID, bool32 isGlobal)
{
    static bool logged = false;
    LogBytecodeOnce(&logged, "v3", isGlobal);
}

void Legacy::v4::LoadBytecode(int32 firstTypeID, bool32 isGlobal)
{
    static bool logged = false;
    LogBytecodeOnce(&logged, "v4", isGlobal);
}

void Legacy::v3::SetObjectTypeName(const char *name, int32 type) { StoreTypeName(typeNames, name, type); }
void Legacy::v4::SetObjectTypeName(const char *name, int32 type) { StoreTypeName(typeNames, name, type); }
