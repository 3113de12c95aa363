// The v3 game configuration and the Game.xml element readers that both legacy generations use.

#include "Zelk.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/LegacyConfigShared.hpp"
#include "legacy/v3/LegacyV3.hpp"

#include <tinyxml2.h>

using namespace Zelk;
using tinyxml2::XMLElement;

namespace
{

// Sound effects of a v3 file: their paths, each loaded into the next global slot and named.
void ReadSoundEffectsV3(FileInfo *info, int32 count)
{
    for (int32 s = 0; s < count; ++s) {
        char path[0x100];
        ReadString(info, path);
        Legacy::LoadSfx(path, (uint8)s, SFX_SCOPE_GLOBAL);
        Legacy::v3::SetSfxName(path, s, true);
    }
}

const Legacy::GameConfigFormat formatV3 = {
    true,  false, true, ReadSoundEffectsV3, "Options.DevMenuFlag", "Engine.Standalone", true, "Data/Scripts/Bytecode/GlobalCode.bin",
    Legacy::v3::LoadGameXML,
};

// Copies an attribute (or its default) into a field of `size` bytes, cut and terminated.
void CopyAttribute(char *field, size_t size, const XMLElement *element, const char *attribute, const char *fallback)
{
    const char *text = element->Attribute(attribute);
    if (!text)
        text = fallback;
    size_t length = strnlen(text, size - 1);
    memcpy(field, text, length);
    memset(field + length, 0, size - length);
}

const char *AttributeOr(const XMLElement *element, const char *attribute, const char *fallback)
{
    const char *text = element->Attribute(attribute);
    return text ? text : fallback;
}

// ---- colour texts ----

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
int32 HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
int32 DigitRun(const char *text, int32 at)
{
    int32 n = 0;
    while (IsDigit(text[at + n])) ++n;
    return n;
}
// A decimal component as an integer, wrapping at 32 bits: only its low 8 bits are kept.
uint32 DecimalValue(const char *text, int32 at, int32 length)
{
    uint32 value = 0;
    for (int32 i = 0; i < length; ++i) value = value * 10 + (uint32)(text[at + i] - '0');
    return value;
}
// After a component: an optional comma, then optional white space.
int32 SkipSeparator(const char *text, int32 at)
{
    if (text[at] == ',')
        ++at;
    while (IsSpace(text[at])) ++at;
    return at;
}
// The last component: one or more digits and the closing parenthesis; its digit count, or 0.
int32 ClosingComponent(const char *text, int32 at)
{
    int32 n = DigitRun(text, at);
    return n && text[at + n] == ')' ? n : 0;
}

struct ColourMatch {
    uint32 r, g, b;
    int32 end; // the position after the match
};

// The colour pattern "#?" and three two-digit hexadecimal components, or "(" and three decimal
// components each followed by an optional comma and optional white space, then ")", tried at `at`
// with the hexadecimal form first. Where the decimal digits run together the pattern's own
// backtracking splits them: the first component gives up digits from its end, last to first, until
// the other two fit.
bool MatchColourAt(const char *text, int32 at, ColourMatch *match)
{
    int32 hex = text[at] == '#' ? at + 1 : at;
    bool isHex = true;
    for (int32 i = 0; i < 6 && isHex; ++i) isHex = HexValue(text[hex + i]) >= 0;
    if (isHex) {
        match->r   = (uint32)(HexValue(text[hex]) << 4 | HexValue(text[hex + 1]));
        match->g   = (uint32)(HexValue(text[hex + 2]) << 4 | HexValue(text[hex + 3]));
        match->b   = (uint32)(HexValue(text[hex + 4]) << 4 | HexValue(text[hex + 5]));
        match->end = hex + 6;
        return true;
    }

    if (text[at] != '(')
        return false;
    int32 first = at + 1;
    int32 a     = DigitRun(text, first);
    if (!a)
        return false;

    // The first component takes its whole run; the second its whole run, or all but its last digit
    // when the third is that digit.
    int32 second = SkipSeparator(text, first + a);
    int32 b      = DigitRun(text, second);
    if (b) {
        int32 third = SkipSeparator(text, second + b);
        int32 c     = ClosingComponent(text, third);
        if (c) {
            *match = { DecimalValue(text, first, a), DecimalValue(text, second, b), DecimalValue(text, third, c), third + c + 1 };
            return true;
        }
        if (b >= 2 && text[second + b] == ')') {
            *match = { DecimalValue(text, first, a), DecimalValue(text, second, b - 1), DecimalValue(text, second + b - 1, 1), second + b + 1 };
            return true;
        }
    }
    // The first component gives up one digit to the second.
    if (a >= 2) {
        int32 third = SkipSeparator(text, first + a);
        int32 c     = ClosingComponent(text, third);
        if (c) {
            *match = { DecimalValue(text, first, a - 1), DecimalValue(text, first + a - 1, 1), DecimalValue(text, third, c), third + c + 1 };
            return true;
        }
    }
    // Or two digits, one to each.
    if (a >= 3 && text[first + a] == ')') {
        *match = { DecimalValue(text, first, a - 2), DecimalValue(text, first + a - 2, 1), DecimalValue(text, first + a - 1, 1), first + a + 1 };
        return true;
    }
    return false;
}

// The bank a palette entry addresses: the active palette for 255, a bank 0-7, else none.
uint16 *PaletteBank(int32 bank)
{
    if (bank == 0xFF)
        return Legacy::activePalette;
    if (bank >= 0 && bank < LEGACY_PALETTE_BANK_COUNT)
        return Legacy::fullPalette[bank];
    return nullptr;
}

} // namespace

bool32 Legacy::v3::LoadGameConfig(const char *filepath) { return LoadLegacyGameConfig(filepath, formatV3); }

void Legacy::v3::LoadGameXML(bool32 palettesOnly) { RunLegacyGameXML(palettesOnly, LoadXMLSoundFX); }

// ---------------------------------------------------------------------------------------------
// Element readers

void Legacy::v3::LoadXMLWindowText(const XMLElement *gameElement)
{
    const XMLElement *title = gameElement->FirstChildElement("title");
    if (title && title->Attribute("name"))
        CopyAttribute(gameVerInfo.title, sizeof(gameVerInfo.title), title, "name", "");
}

void Legacy::v3::LoadXMLVariables(const XMLElement *gameElement)
{
    const XMLElement *variables = gameElement->FirstChildElement("variables");
    if (!variables)
        return;
    for (const XMLElement *v = variables->FirstChildElement("variable"); v; v = v->NextSiblingElement("variable")) {
        if (globalVariablesCount < 0)
            globalVariablesCount = 0;
        if (globalVariablesCount >= LEGACY_GLOBALVAR_COUNT) {
            PrintLog(PRINT_NORMAL, "More than %d global variables: \"%s\" dropped", LEGACY_GLOBALVAR_COUNT, Printable(AttributeOr(v, "name", "unknownVariable")).text);
            continue;
        }
        GlobalVariableInfo *variable = &globalVariables[globalVariablesCount++];
        CopyAttribute(variable->name, sizeof(variable->name), v, "name", "unknownVariable");
        variable->value = v->IntAttribute("value", 0);
    }
}

void Legacy::v3::LoadXMLObjects(const XMLElement *gameElement)
{
    const XMLElement *objects = gameElement->FirstChildElement("objects");
    if (!objects)
        return;
    for (const XMLElement *o = objects->FirstChildElement("object"); o; o = o->NextSiblingElement("object")) {
        // The count is 8 bits wide, and every mod object needs a type number of its own.
        if (modObjCount >= LEGACY_MODOBJ_LIMIT) {
            PrintLog(PRINT_NORMAL, "More than %d mod objects: \"%s\" dropped", LEGACY_MODOBJ_LIMIT, Printable(AttributeOr(o, "name", "unknownObject")).text);
            continue;
        }
        int32 slot = modObjCount++;
        CopyAttribute(modTypeNames[slot], sizeof(modTypeNames[slot]), o, "name", "unknownObject");
        CopyAttribute(modScriptPaths[slot], sizeof(modScriptPaths[slot]), o, "script", "unknownObject.txt");
        modScriptFlags[slot] = o->BoolAttribute("forceLoad", false);
    }
}

// Loads and names a sound effect in the next global slot; false when all 256 are taken.
static bool NextGlobalSfxSlot(const char *path)
{
    if (Legacy::globalSFXCount < 0)
        Legacy::globalSFXCount = 0;
    if (Legacy::globalSFXCount >= LEGACY_SFX_COUNT) {
        PrintLog(PRINT_NORMAL, "More than %d global sound effects: \"%s\" dropped", LEGACY_SFX_COUNT, Printable(path).text);
        return false;
    }
    return true;
}

void Legacy::v3::LoadXMLSoundFX(const XMLElement *gameElement)
{
    const XMLElement *sounds = gameElement->FirstChildElement("sounds");
    if (!sounds)
        return;
    for (const XMLElement *s = sounds->FirstChildElement("soundfx"); s; s = s->NextSiblingElement("soundfx")) {
        const char *path = AttributeOr(s, "path", "unknownSFX.wav");
        if (!NextGlobalSfxSlot(path))
            continue;
        SetSfxName(path, globalSFXCount, true);
        Legacy::LoadSfx(path, (uint8)globalSFXCount, SFX_SCOPE_GLOBAL);
        ++globalSFXCount;
    }
}

void Legacy::v3::LoadXMLPlayers(const XMLElement *gameElement)
{
    const XMLElement *players = gameElement->FirstChildElement("players");
    if (!players)
        return;
    for (const XMLElement *p = players->FirstChildElement("player"); p; p = p->NextSiblingElement("player")) AppendPlayerName(AttributeOr(p, "name", "unknownPlayer"));
}

void Legacy::v3::LoadXMLStages(const XMLElement *gameElement)
{
    static const char *const listElements[4] = { "presentationStages", "regularStages", "specialStages", "bonusStages" };
    if (!sceneInfo.listCategory || categoryListLength < 4 || !sceneInfo.listData)
        return;

    for (int32 l = 0; l < 4; ++l) {
        for (const XMLElement *list = gameElement->FirstChildElement(listElements[l]); list; list = list->NextSiblingElement(listElements[l])) {
            for (const XMLElement *stage = list->FirstChildElement("stage"); stage; stage = stage->NextSiblingElement("stage")) {
                SceneListInfo *category = &sceneInfo.listCategory[l];
                const char *name        = AttributeOr(stage, "name", "unknownStage");
                // A list counts its scenes in 8 bits, and the list of all scenes has its own limit. A full
                // list stays full: the rest of the element is dropped with one line.
                if (category->sceneCount >= 0xFF || sceneListLength >= SCENELIST_ENTRY_LIMIT) {
                    PrintLog(PRINT_NORMAL, "Stage list %s is full: stage \"%s\" and the ones after it dropped", category->name, Printable(name).text);
                    break;
                }
                int32 at     = category->sceneOffsetStart + category->sceneCount;
                int32 length = sceneListLength;
                if (at > length || !ResizeSceneList(length + 1)) {
                    PrintLog(PRINT_NORMAL, "No room for stage \"%s\"; it was not added", Printable(name).text);
                    continue;
                }
                memmove(&sceneInfo.listData[at + 1], &sceneInfo.listData[at], (size_t)(length - at) * sizeof(SceneListEntry));

                SceneListEntry *scene = &sceneInfo.listData[at];
                memset(scene, 0, sizeof(*scene));
                CopyAttribute(scene->name, sizeof(scene->name), stage, "name", "unknownStage");
                GenerateHashMD5(scene->hash, scene->name, (int32)strlen(scene->name));
                CopyAttribute(scene->folder, sizeof(scene->folder), stage, "folder", "unknownStageFolder");
                CopyAttribute(scene->id, sizeof(scene->id), stage, "id", "unknownStageID");
                scene->filter = 0xFF;

                category = &sceneInfo.listCategory[l];
                ++category->sceneCount;
                category->sceneOffsetEnd = (uint16)(category->sceneOffsetStart + category->sceneCount - 1);
                for (int32 later = l + 1; later < 4; ++later) {
                    ++sceneInfo.listCategory[later].sceneOffsetStart;
                    ++sceneInfo.listCategory[later].sceneOffsetEnd;
                }
            }
        }
    }
}

void Legacy::v3::LoadXMLPalettes(const XMLElement *gameElement)
{
    const XMLElement *palette = gameElement->FirstChildElement("palette");
    if (!palette)
        return;

    for (const XMLElement *entry = palette->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
        const char *kind = entry->Name();
        if (!strcmp(kind, "color")) {
            uint16 *bank = PaletteBank(entry->IntAttribute("bank", 0));
            if (!bank)
                continue;
            uint8 index = (uint8)entry->IntAttribute("index", 0);
            bank[index] = PackRGB565((uint8)entry->IntAttribute("r", 0), (uint8)entry->IntAttribute("g", 0), (uint8)entry->IntAttribute("b", 0), RGB565_DIRECT);
        }
        else if (!strcmp(kind, "colors")) {
            uint16 *bank = PaletteBank(entry->IntAttribute("bank", 0));
            const char *text = entry->GetText();
            if (!bank || !text)
                continue;
            uint8 index = (uint8)entry->IntAttribute("start", 0);
            for (int32 at = 0; text[at];) {
                ColourMatch match;
                if (!MatchColourAt(text, at, &match)) {
                    ++at;
                    continue;
                }
                bank[index++] = PackRGB565((uint8)match.r, (uint8)match.g, (uint8)match.b, RGB565_DIRECT);
                at = match.end;
            }
        }
    }
}
