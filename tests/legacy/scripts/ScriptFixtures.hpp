#pragma once
// The compiler fixture scripts (fixtures/v3, fixtures/v4) by group, and the image of a store that a
// bytecode file carries, for the tests that compile the fixtures and compare stores.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ZelkTest
{

using namespace Zelk;

struct FixtureGroup {
    int32 version;
    std::vector<const char *> files; // compiled as types 1, 2, ...
};

// Every fixture script, each group in the order it compiles.
inline const std::vector<FixtureGroup> &FixtureGroups()
{
    static const std::vector<FixtureGroup> groups = {
        { 4, { "Control.txt" } },  { 4, { "Functions.txt", "FunctionsUse.txt" } }, { 4, { "Operands.txt" } },
        { 4, { "Names.txt" } },    { 4, { "Platform.txt" } },                      { 4, { "Statics.txt", "StaticsUse.txt" } },
        { 3, { "Control.txt" } },  { 3, { "Functions.txt", "FunctionsUse.txt" } }, { 3, { "Operands.txt" } },
        { 3, { "Names.txt" } },    { 3, { "Platform.txt" } },
    };
    return groups;
}

inline std::string FixturePath(int32 version, const std::string &file)
{
    return std::string(ZELK_SOURCE_DIR) + "/tests/legacy/scripts/fixtures/v" + std::to_string(version) + "/" + file;
}

inline std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything of a store that a bytecode file carries.
struct StoreImage {
    std::vector<int32> code, jumps, entries;
    int32 codePos, jumpPos, functionCount;
    bool operator==(const StoreImage &) const = default;
};

template <typename Generation> StoreImage ImageOfStore(const Legacy::ScriptStore<Generation> &store)
{
    StoreImage image;
    image.code.assign(store.scriptCode, store.scriptCode + LEGACY_SCRIPTCODE_SIZE);
    image.jumps.assign(store.jumpTable, store.jumpTable + LEGACY_JUMPTABLE_SIZE);
    for (const auto &script : store.objectScriptList) {
        for (auto event : Generation::events) {
            image.entries.push_back((script.*event).scriptCodePtr);
            image.entries.push_back((script.*event).jumpTablePtr);
        }
    }
    for (const auto &function : store.scriptFunctionList) {
        image.entries.push_back(function.entryPoint.scriptCodePtr);
        image.entries.push_back(function.entryPoint.jumpTablePtr);
    }
    image.codePos       = store.scriptCodePos;
    image.jumpPos       = store.jumpTablePos;
    image.functionCount = store.scriptFunctionCount;
    return image;
}

inline StoreImage ImageOf(int32 version)
{
    return version == 3 ? ImageOfStore(Legacy::v3::state.scriptStore) : ImageOfStore(Legacy::v4::state.scriptStore);
}

} // namespace ZelkTest
