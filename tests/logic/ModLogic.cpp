// A mod logic library, built in several variants by the test tree (see CMakeLists.txt): the version
// record it exports, whether it exports its link and unload entries, whether its link entry calls a
// function that no library defines, whether its unload entry throws (a standard exception, or a plain number that is none), and the
// name it traces under.
// LinkModLogic and UnloadMod append one line each to the file named by ZELK_MOD_TRACE, so a test can
// see which entries ran, in what order, even after the library was closed.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifndef MOD_ENGINE_VER
#define MOD_ENGINE_VER 3
#endif
#ifndef MOD_LOADER_VER
#define MOD_LOADER_VER 2
#endif
#ifndef MOD_NAME
#define MOD_NAME "mod"
#endif

#define MOD_EXPORT extern "C" __attribute__((visibility("default")))

struct EngineInfo;

static void Trace(const char *what, const char *modID)
{
    const char *path = getenv("ZELK_MOD_TRACE");
    if (!path)
        return;
    FILE *file = fopen(path, "a");
    if (!file)
        return;
    fprintf(file, "%s:%s%s%s\n", what, MOD_NAME, modID ? ":" : "", modID ? modID : "");
    fclose(file);
}

#ifndef MOD_NO_INFO
extern "C" {
__attribute__((visibility("default"))) unsigned char modInfo[3] = { MOD_ENGINE_VER, 0, MOD_LOADER_VER };
}
#endif

#ifdef MOD_UNRESOLVED
// Declared, defined nowhere.
extern "C" void ZelkModMissingFunction();
#endif

#ifndef MOD_NO_LINK
MOD_EXPORT bool LinkModLogic(EngineInfo *info, const char *modID)
{
    Trace("link", modID);
#ifdef MOD_UNRESOLVED
    ZelkModMissingFunction();
#endif
    return info != nullptr;
}
#endif

#ifndef MOD_NO_UNLOAD
MOD_EXPORT void UnloadMod()
{
    Trace("unload", nullptr);
#ifdef MOD_THROW_UNLOAD
    throw std::runtime_error("the mod could not let go");
#endif
#ifdef MOD_THROW_UNLOAD_VALUE
    throw 42;
#endif
}
#endif
