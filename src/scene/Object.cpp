// Object classes and their registration, editable attributes, and the static variable files.
#include "scene/Object.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"
#include "scene/ObjectLocal.hpp"
#include "scene/Scene.hpp"
#include "scene/SceneFormats.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;

// A load, running, paused or frozen state asked for while stepping stays stepped; the others (the
// menu, a video, an image, the error screens) are taken as they are, never shifted by the step flag.
void Zelk::SetEngineState(uint8 state)
{
    sceneInfo.state = (uint8)(state <= STATE_FROZEN && IsSteppedState(sceneInfo.state) ? state | STATE_STEP : state);
}
void Zelk::SetGameFinished() { sceneInfo.state = STATE_FINISHED; }

ObjectClass Zelk::objectClassList[OBJECT_COUNT];
int32 Zelk::objectClassCount = 0;
void *Zelk::globalVarsPtr = nullptr;
void (*Zelk::globalVarsInitCB)(void *globals) = nullptr;

EditableVar *Zelk::editableVarList = nullptr;
int32 Zelk::editableVarCount       = 0;

// ---------------------------------------------------------------------------------------------
// Classes

ObjectClass *Zelk::GetSceneClass(uint16 classID)
{
    if (classID >= sceneInfo.classCount || classID >= OBJECT_COUNT)
        return nullptr;
    int32 id = stageObjectIDs[classID];
    if (id < 0 || id >= objectClassCount || id >= OBJECT_COUNT)
        return nullptr;
    return &objectClassList[id];
}

void Zelk::RegisterObject(Object **staticVars, const char *name, uint32 entityClassSize, uint32 staticClassSize, void (*update)(),
                          void (*lateUpdate)(), void (*staticUpdate)(), void (*draw)(), void (*create)(void *),
                          void (*stageLoad)(), void (*editorLoad)(), void (*editorDraw)(), void (*serialize)(),
                          void (*staticLoad)(Object *))
{
    // A null plain pointer becomes an empty callback.
    RegisterObject_STD(staticVars, name, entityClassSize, staticClassSize, update ? std::function<void()>(update) : nullptr,
                       lateUpdate ? std::function<void()>(lateUpdate) : nullptr,
                       staticUpdate ? std::function<void()>(staticUpdate) : nullptr, draw ? std::function<void()>(draw) : nullptr,
                       create ? std::function<void(void *)>(create) : nullptr, stageLoad ? std::function<void()>(stageLoad) : nullptr,
                       editorLoad ? std::function<void()>(editorLoad) : nullptr,
                       editorDraw ? std::function<void()>(editorDraw) : nullptr,
                       serialize ? std::function<void()>(serialize) : nullptr,
                       staticLoad ? std::function<void(Object *)>(staticLoad) : nullptr);
}

void Zelk::RegisterObject_STD(Object **staticVars, const char *name, uint32 entityClassSize, uint32 staticClassSize,
                              std::function<void()> update, std::function<void()> lateUpdate, std::function<void()> staticUpdate,
                              std::function<void()> draw, std::function<void(void *)> create, std::function<void()> stageLoad,
                              std::function<void()> editorLoad, std::function<void()> editorDraw,
                              std::function<void()> serialize, std::function<void(Object *)> staticLoad)
{
    if (objectClassCount < 0 || objectClassCount >= OBJECT_COUNT)
        return;

    // A class without a name is kept under the empty name, so nothing ever reads through a null name.
    if (!name)
        name = "";

    if (entityClassSize > ENTITY_SIZE)
        PrintLog(PRINT_NORMAL, "Class exceeds max entity memory: %s", name);

    ObjectClass *objectClass = &objectClassList[objectClassCount];
    GenerateHashMD5(objectClass->hash, name, (int32)strnlen(name, CLASS_NAME_LIMIT));
    objectClass->staticVars      = staticVars;
    objectClass->entityClassSize = entityClassSize;
    objectClass->staticClassSize = staticClassSize;
    objectClass->update          = std::move(update);
    objectClass->lateUpdate      = std::move(lateUpdate);
    objectClass->staticUpdate    = std::move(staticUpdate);
    objectClass->draw            = std::move(draw);
    objectClass->create          = std::move(create);
    objectClass->stageLoad       = std::move(stageLoad);
    objectClass->editorLoad      = std::move(editorLoad);
    objectClass->editorDraw      = std::move(editorDraw);
    objectClass->serialize       = std::move(serialize);
    objectClass->staticLoad      = std::move(staticLoad);
    // A fresh registration extends nothing, whatever the entry held before a reload; the mod layer sets
    // the parent afterwards when a mod extends a class.
    objectClass->inherited = nullptr;
    objectClassCount++;
    objectClass->name = name;
}

void Zelk::RegisterBuiltInClasses()
{
    RegisterObject((Object **)&DefaultObject, ":DefaultObject:", ENTITY_SIZE, sizeof(ObjectDefaultObject), DefaultObject_Update,
                   DefaultObject_LateUpdate, DefaultObject_StaticUpdate, DefaultObject_Draw, DefaultObject_Create,
                   DefaultObject_StageLoad, DefaultObject_EditorLoad, DefaultObject_EditorDraw, DefaultObject_Serialize,
                   DefaultObject_StaticLoad);
    RegisterObject((Object **)&DevOutput, ":DevOutput:", sizeof(EntityDevOutput), sizeof(ObjectDevOutput), DevOutput_Update,
                   DevOutput_LateUpdate, DevOutput_StaticUpdate, DevOutput_Draw, DevOutput_Create, DevOutput_StageLoad,
                   DevOutput_EditorLoad, DevOutput_EditorDraw, DevOutput_Serialize, DevOutput_StaticLoad);
}

void Zelk::RegisterGlobalVariables(void **globals, int32 size, void (*initCB)(void *globals))
{
    if (!globals)
        return;
    AllocateStorage(globals, size < 0 ? 0u : (uint32)size, DATASET_STG, true);
    // The remembered address is a registered owner of the block too, so it follows the block when the
    // stage pool is defragmented instead of pointing at whatever slides into its old place.
    globalVarsPtr = nullptr;
    CopyStorage((uint32 **)&globalVarsPtr, (uint32 **)globals);
    globalVarsInitCB = initCB;
}

void Zelk::SetEditableVar(uint8 type, const char *name, uint8 classID, int32 offset)
{
    if (!editableVarList || !name || editableVarCount < 0 || editableVarCount >= EDITABLEVAR_LIMIT)
        return;
    EditableVar *var = &editableVarList[editableVarCount];
    GenerateHashMD5(var->hash, name, (int32)strnlen(name, CLASS_NAME_LIMIT));
    var->offset = offset;
    var->active = true;
    var->type   = type;
    editableVarCount++;
}

// ---------------------------------------------------------------------------------------------
// Static variable files

namespace
{

struct StaticVarType {
    uint8 size;
    uint8 align;
};

// By type code: element size and the alignment the variable has in the record. Codes 0-6 can carry
// values in the file.
const StaticVarType staticVarTypes[13] = {
    { 1, 1 }, { 2, 2 }, { 4, 4 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { 4, 4 }, { 8, 8 }, { 8, 4 }, { 16, 8 }, { 32, 8 }, { 8, 2 }, { 18, 2 },
};
#define STATICVAR_VALUE_TYPES (7)
#define STATICVAR_TYPE_COUNT  (13)

inline int64 AlignUp(int64 offset, int64 align) { return (offset + align - 1) & ~(align - 1); }

} // namespace

void Zelk::LoadStaticVariables(uint8 *record, uint32 *hash, int32 offset, uint32 recordSize)
{
    if (!record || !hash || offset < 0)
        return;

    // 32 hexadecimal digits, the hash's bytes in memory order, each low nibble first.
    static const char digits[] = "0123456789ABCDEF";
    char hashName[33];
    const uint8 *bytes = (const uint8 *)hash;
    for (int32 i = 0; i < 16; ++i) {
        hashName[i * 2]     = digits[bytes[i] & 0xF];
        hashName[i * 2 + 1] = digits[bytes[i] >> 4];
    }
    hashName[32] = 0;

    char path[0x40];
    snprintf(path, sizeof(path), "Data/Objects/Static/%s.bin", hashName);

    FileInfo info;
    InitFileInfo(&info);
    // Most classes have no such file: its absence is not logged.
    if (!LoadOptionalFile(&info, path, FMODE_RB))
        return;

    uint8 signature[4];
    ReadBytes(&info, signature, 4);
    if (memcmp(signature, STATICOBJECT_SIGNATURE, sizeof(signature)) != 0) {
        CloseFile(&info);
        return;
    }

    // The position in the record, in 64 bits: counts from the file can move it far past any record.
    int64 position = offset;
    while (info.readPos < info.fileSize) {
        uint8 type   = ReadInt8(&info);
        uint32 count = (uint32)ReadInt32(&info, false);
        uint8 code   = type & 0x7F;

        if (!(type & 0x80)) {
            if (code < STATICVAR_TYPE_COUNT)
                position = AlignUp(position, staticVarTypes[code].align) + (int64)count * staticVarTypes[code].size;
            else
                PrintLog(PRINT_NORMAL, "Invalid data type: %d", code);
            continue;
        }

        uint32 valueCount = (uint32)ReadInt32(&info, false);
        if (code >= STATICVAR_VALUE_TYPES) {
            PrintLog(PRINT_NORMAL, "Invalid static variable type: %d", code);
            continue;
        }

        uint32 size   = staticVarTypes[code].size;
        position      = AlignUp(position, staticVarTypes[code].align);
        int64 bytes   = (int64)valueCount * size;
        int64 fileEnd = info.fileSize;
        if (bytes <= fileEnd - info.readPos) {
            // Whole values that fit in the record are read into it; the rest is skipped in the file. The
            // file's values are little-endian, as the record's are.
            int64 room      = position < (int64)recordSize ? ((int64)recordSize - position) / size : 0;
            int64 stored    = room < (int64)valueCount ? room : (int64)valueCount;
            int64 stepBytes = stored * size;
            if (stored > 0)
                ReadBytes(&info, record + position, (int32)stepBytes);
            if (bytes > stepBytes)
                Seek_Cur(&info, (int32)(bytes - stepBytes));
        }
        else {
            // The values run past the end of the file: nothing is read, and reading ends here.
            Seek_Set(&info, info.fileSize);
        }
        position += bytes;
    }

    CloseFile(&info);
}

void Zelk::RegisterStaticVariables(void **record, const char *name, uint32 size)
{
    if (!record || !name)
        return;
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strnlen(name, CLASS_NAME_LIMIT));
    AllocateStorage(record, size, DATASET_STG, true);
    if (*record)
        LoadStaticVariables((uint8 *)*record, hash, 0, size);
}
