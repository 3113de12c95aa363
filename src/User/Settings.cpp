// Settings.ini: reading it at start-up and writing it back.
#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/EngineState.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Video.hpp"
#include "input/Input.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using namespace Zelk;

CustomSettings Zelk::customSettings;

GamePadMapping *Zelk::gamePadMappings = nullptr;
int32 Zelk::gamePadCount              = 0;

const char *const Zelk::buttonNames[GAMEPAD_BUTTON_NAMES] = {
    "U", "D", "L", "R", "START", "SELECT", "LSTICK", "RSTICK", "L1", "R1", "C", "Z", "A", "B", "X", "Y", "L2", "R2",
};

namespace
{

constexpr int32 KEYMAP_BUTTONS = 12;

struct KeyMapButton {
    const char *name;
    ButtonState ControllerState::*button;
};

// The keys of a "[Keyboard Map n]" section, in file order, and the controller button each binds.
const KeyMapButton keyMapButtons[KEYMAP_BUTTONS] = {
    { "up", &ControllerState::up },           { "down", &ControllerState::down },
    { "left", &ControllerState::left },       { "right", &ControllerState::right },
    { "buttonA", &ControllerState::buttonA }, { "buttonB", &ControllerState::buttonB },
    { "buttonC", &ControllerState::buttonC }, { "buttonX", &ControllerState::buttonX },
    { "buttonY", &ControllerState::buttonY }, { "buttonZ", &ControllerState::buttonZ },
    { "start", &ControllerState::start },     { "select", &ControllerState::select },
};

// Virtual-key codes per map (0 = unbound). Map 1: arrows, A S D, Q W E, Enter, Tab. Map 2: keypad
// 8 5 4 6, J K, U I, the bracket keys.
const int32 defaultKeyMaps[PLAYER_COUNT][KEYMAP_BUTTONS] = {
    { 0x26, 0x28, 0x25, 0x27, 0x41, 0x53, 0x44, 0x51, 0x57, 0x45, 0x0D, 0x09 },
    { 0x68, 0x65, 0x64, 0x66, 0x4A, 0x4B, 0x00, 0x55, 0x49, 0x00, 0xDB, 0xDD },
    {},
    {},
};

// Limits on values from the file that would otherwise stall or overrun the engine.
constexpr int32 MAX_FAST_FORWARD_SPEED = 64;   // updates per frame while fast-forwarding
constexpr int32 MAX_PIXEL_WIDTH        = 1280; // the widest screen frame buffer row

// The probe default that marks "no further gamepad map".
const char gamePadMapEnd[] = ";unknown;";

// Room for the longest user folder and the file name, so the path is never cut short.
constexpr size_t SETTINGS_PATH_SIZE = sizeof(SKU::userFileDir) + 0x10;

void SettingsPath(char *path) { snprintf(path, SETTINGS_PATH_SIZE, "%sSettings.ini", SKU::userFileDir); }

// ---- reading ----

const char *SettingText(const IniDictionary *ini, const char *key, const char *def)
{
    const char *text = iniparser_getstring(ini, key, def);
    return text ? text : def;
}

// An integer with base detection; a value without digits, or one that no 32-bit field can hold,
// keeps the default.
int32 SettingInt(const IniDictionary *ini, const char *key, int32 def)
{
    const char *text = iniparser_getstring(ini, key, nullptr);
    if (!text)
        return def;
    char *end = nullptr;
    errno     = 0;
    long long value = strtoll(text, &end, 0);
    if (end == text || errno == ERANGE || value < INT32_MIN || value > (long long)UINT32_MAX)
        return def;
    return (int32)(uint32)value;
}

bool32 SettingBool(const IniDictionary *ini, const char *key, bool32 def) { return iniparser_getboolean(ini, key, (int32)def) != 0; }

// A real number; a value without digits or one that is not finite keeps the default.
double SettingReal(const IniDictionary *ini, const char *key, double def)
{
    const char *text = iniparser_getstring(ini, key, nullptr);
    if (!text)
        return def;
    char *end    = nullptr;
    double value = strtod(text, &end);
    if (end == text || !std::isfinite(value))
        return def;
    return value;
}

void CopyText(char *dest, size_t size, const char *text) { snprintf(dest, size, "%s", text ? text : ""); }

// Walks a value list of a gamepad map: the first token ends at a space or comma, later ones also at a
// full stop or a minus sign (so "1,-2" gives 1 and 2).
struct ListCursor {
    char buffer[0x100];
    char *pos;
    bool first;
};

void StartList(ListCursor &list, const char *text)
{
    CopyText(list.buffer, sizeof(list.buffer), text);
    list.pos   = list.buffer;
    list.first = true;
}

const char *NextToken(ListCursor &list)
{
    const char *delimiters = list.first ? " ," : " ,.-";
    list.first             = false;
    list.pos += strspn(list.pos, delimiters);
    if (!*list.pos)
        return nullptr;
    char *token = list.pos;
    list.pos += strcspn(list.pos, delimiters);
    if (*list.pos)
        *list.pos++ = 0;
    return token;
}

void ReadKeyMaps(const IniDictionary *ini)
{
    char key[0x30];
    for (int32 m = 0; m < PLAYER_COUNT; ++m) {
        for (int32 b = 0; b < KEYMAP_BUTTONS; ++b) {
            snprintf(key, sizeof(key), "Keyboard Map %d:%s", m + 1, keyMapButtons[b].name);
            int32 code = ini ? SettingInt(ini, key, defaultKeyMaps[m][b]) : defaultKeyMaps[m][b];
            (controller[m + 1].*keyMapButtons[b].button).keyMap = code;
        }
    }
}

void ReadGamePadMaps(const IniDictionary *ini)
{
    char key[0x30];
    int32 count = 0;
    for (;;) {
        snprintf(key, sizeof(key), "GamePad Map %d:name", count + 1);
        if (iniparser_getstring(ini, key, gamePadMapEnd) == gamePadMapEnd)
            break;
        ++count;
    }
    if (!count)
        return;

    gamePadMappings = (GamePadMapping *)calloc((size_t)count, sizeof(GamePadMapping));
    if (!gamePadMappings)
        return;
    gamePadCount = count;

    ListCursor list;
    for (int32 n = 0; n < count; ++n) {
        GamePadMapping *map = &gamePadMappings[n];

        snprintf(key, sizeof(key), "GamePad Map %d:name", n + 1);
        CopyText(map->name, sizeof(map->name), SettingText(ini, key, ""));

        snprintf(key, sizeof(key), "GamePad Map %d:type", n + 1);
        map->type = SettingInt(ini, key, 0);
        snprintf(key, sizeof(key), "GamePad Map %d:vendorID", n + 1);
        map->vendorID = SettingInt(ini, key, 0);
        snprintf(key, sizeof(key), "GamePad Map %d:productID", n + 1);
        map->productID = SettingInt(ini, key, 0);

        snprintf(key, sizeof(key), "GamePad Map %d:mappingTypes", n + 1);
        StartList(list, SettingText(ini, key, ""));
        int32 b = 0;
        for (const char *token = NextToken(list); token && b < GAMEPAD_MAPPING_BUTTONS; token = NextToken(list))
            map->buttons[b++].mappingType = (int16)strtol(token, nullptr, 10);

        snprintf(key, sizeof(key), "GamePad Map %d:offsets", n + 1);
        StartList(list, SettingText(ini, key, ""));
        b = 0;
        for (const char *token = NextToken(list); token && b < GAMEPAD_MAPPING_BUTTONS; token = NextToken(list))
            map->buttons[b++].offset = (int16)strtol(token, nullptr, 10);

        snprintf(key, sizeof(key), "GamePad Map %d:maskVals", n + 1);
        StartList(list, SettingText(ini, key, ""));
        b = 0;
        for (const char *token = NextToken(list); token && b < GAMEPAD_MAPPING_BUTTONS; token = NextToken(list)) {
            for (int32 i = 0; i < GAMEPAD_BUTTON_NAMES; ++i) {
                if (!strcmp(token, buttonNames[i])) {
                    map->buttons[b].maskVal = 1 << i;
                    break;
                }
            }
            ++b;
        }
    }
}

// Values that would stall the main loop, divide by zero or overrun a screen buffer are pulled back
// into range; everything else is kept as the user wrote it.
void LimitSettings()
{
    if (engine.fastForwardSpeed < 1)
        engine.fastForwardSpeed = 1;
    if (engine.fastForwardSpeed > MAX_FAST_FORWARD_SPEED)
        engine.fastForwardSpeed = MAX_FAST_FORWARD_SPEED;
    if (videoSettings.refreshRate <= 0)
        videoSettings.refreshRate = 60;
    if (videoSettings.winWidth <= 0)
        videoSettings.winWidth = 424;
    if (videoSettings.winHeight <= 0)
        videoSettings.winHeight = 240;
    if (videoSettings.pixWidth > MAX_PIXEL_WIDTH)
        videoSettings.pixWidth = MAX_PIXEL_WIDTH;
    if (customSettings.maxPixWidth < 0)
        customSettings.maxPixWidth = 0;
    if (engine.streamVolume < 0.0f)
        engine.streamVolume = 0.0f;
    if (engine.streamVolume > 1.0f)
        engine.streamVolume = 1.0f;
    if (engine.sfxVolume < 0.0f)
        engine.sfxVolume = 0.0f;
    if (engine.sfxVolume > 1.0f)
        engine.sfxVolume = 1.0f;
}

void ReadSettingsFile(const IniDictionary *ini, bool32 useBuffer)
{
    SKU::curSKU.language = SettingInt(ini, "Game:language", 0);

    // Without a data pack the developer menu is always on; with one the file decides.
    engine.devMenu = true;
    if (LoadDataPack(SettingText(ini, "Game:dataFile", "Data.zelk"), useBuffer))
        engine.devMenu = SettingBool(ini, "Game:devMenu", false);

    customSettings.region                    = (int8)SettingInt(ini, "Game:region", -1);
    customSettings.confirmButtonFlip         = SettingBool(ini, "Game:faceButtonFlip", false);
    customSettings.xyButtonFlip              = customSettings.confirmButtonFlip;
    customSettings.enableControllerDebugging = SettingBool(ini, "Game:enableControllerDebugging", false);
    customSettings.disableFocusPause         = SettingBool(ini, "Game:disableFocusPause", false);
    engine.fastForwardSpeed                  = SettingInt(ini, "Game:fastForwardSpeed", 8);
    customSettings.txtScripts                = SettingBool(ini, "Game:txtScripts", false);
    engine.gameType                          = SettingInt(ini, "Game:gameType", 1);
    CopyText(gameLogicName, sizeof(gameLogicName), SettingText(ini, "Game:gameLogic", "Game"));
    CopyText(customSettings.username, sizeof(customSettings.username), SettingText(ini, "Game:username", ""));

    if (customSettings.region >= 0)
        SKU::curSKU.region = customSettings.region;
    engine.confirmButtonFlip = customSettings.confirmButtonFlip;
    engine.xyButtonFlip      = customSettings.xyButtonFlip;

    videoSettings.windowed        = SettingBool(ini, "Video:windowed", true);
    videoSettings.border          = SettingBool(ini, "Video:border", true);
    videoSettings.exclusiveFS     = SettingBool(ini, "Video:exclusiveFS", false);
    videoSettings.vsync           = SettingBool(ini, "Video:vsync", false);
    videoSettings.tripleBuffering = SettingBool(ini, "Video:tripleBuffering", false);
    videoSettings.pixWidth        = SettingInt(ini, "Video:pixWidth", 424);
    videoSettings.winWidth        = SettingInt(ini, "Video:winWidth", 424);
    videoSettings.winHeight       = SettingInt(ini, "Video:winHeight", 240);
    videoSettings.fsWidth         = SettingInt(ini, "Video:fsWidth", 0);
    videoSettings.fsHeight        = SettingInt(ini, "Video:fsHeight", 0);
    videoSettings.refreshRate     = SettingInt(ini, "Video:refreshRate", 60);
    videoSettings.shaderSupport   = SettingBool(ini, "Video:shaderSupport", true);
    videoSettings.screenShader    = SettingInt(ini, "Video:screenShader", 0);
    customSettings.maxPixWidth    = SettingInt(ini, "Video:maxPixWidth", 424);

    engine.streamsEnabled = SettingBool(ini, "Audio:streamsEnabled", true);
    engine.streamVolume   = (float)SettingReal(ini, "Audio:streamVolume", 0.8);
    engine.sfxVolume      = (float)SettingReal(ini, "Audio:sfxVolume", 1.0);

    LimitSettings();
    ReadKeyMaps(ini);
    ReadGamePadMaps(ini);
}

// The defaults of a run without a readable settings file; language and fastForwardSpeed keep their
// values.
void ApplyFirstRunDefaults()
{
    engine.devMenu = false;

    customSettings.region                    = -1;
    customSettings.confirmButtonFlip         = false;
    customSettings.xyButtonFlip              = false;
    customSettings.enableControllerDebugging = false;
    customSettings.disableFocusPause         = false;
    customSettings.txtScripts                = false;
    customSettings.username[0]               = 0;
    engine.confirmButtonFlip                 = false;
    engine.xyButtonFlip                      = false;
    engine.gameType                          = 0;
    CopyText(gameLogicName, sizeof(gameLogicName), "Game");

    videoSettings.windowed        = true;
    videoSettings.border          = false;
    videoSettings.exclusiveFS     = true;
    videoSettings.vsync           = true;
    videoSettings.tripleBuffering = false;
    videoSettings.pixWidth        = 424;
    videoSettings.winWidth        = 424;
    videoSettings.winHeight       = 240;
    videoSettings.fsWidth         = 0;
    videoSettings.fsHeight        = 0;
    videoSettings.refreshRate     = 60;
    videoSettings.shaderSupport   = true;
    videoSettings.screenShader    = 0;
    customSettings.maxPixWidth    = 424;

    engine.streamsEnabled = true;
    engine.streamVolume   = 1.0f;
    engine.sfxVolume      = 1.0f;

    ReadKeyMaps(nullptr);
}

// ---- writing ----

const char *YesNo(bool32 value) { return value ? "y" : "n"; }

// The quote that lets the parser give text back unchanged, or 0 when none is needed: text with an
// inline-comment mark, outer blanks, a leading quote or a trailing backslash would be altered by a
// plain read.
char QuoteFor(const char *text)
{
    size_t len = strlen(text);
    if (!len)
        return 0;
    bool needed = strpbrk(text, ";#") || isspace((unsigned char)text[0]) || isspace((unsigned char)text[len - 1])
                  || text[0] == '"' || text[0] == '\'' || text[len - 1] == '\\';
    if (!needed)
        return 0;
    if (!strchr(text, '"'))
        return '"';
    if (!strchr(text, '\''))
        return '\'';
    return 0;
}

// "key=value" and a line feed; the value goes out in chunks so that none of it is lost to the
// length limit of one formatted write.
void WriteTextLine(FILE *file, const char *key, const char *value)
{
    char quote = QuoteFor(value);
    WriteText(file, "%s=", key);
    if (quote)
        WriteText(file, "%c", quote);
    size_t len = strlen(value);
    for (size_t pos = 0; pos < len; pos += 200)
        WriteText(file, "%.*s", (int)(len - pos < 200 ? len - pos : 200), value + pos);
    if (quote)
        WriteText(file, "%c", quote);
    WriteText(file, "\n");
}

const char *MaskName(int32 maskVal)
{
    for (int32 i = 0; i < GAMEPAD_BUTTON_NAMES; ++i) {
        if (maskVal == (1 << i))
            return buttonNames[i];
    }
    return "?";
}

// No file and no link by that name: nothing for the parser to open or complain about.
bool32 SettingsFileMissing(const char *path)
{
    struct stat status;
    return lstat(path, &status) != 0 && errno == ENOENT;
}

// A settings file that exists but could not be read is copied to "Settings.ini.bak" (or the next
// free name, "Settings.ini.bak.1", ...) before it is replaced. True when there is nothing to keep or
// the copy is complete; false leaves the file alone.
bool KeepUnreadableFile(const char *path)
{
    if (SettingsFileMissing(path))
        return true;

    char backupPath[SETTINGS_PATH_SIZE + 0x10];
    if (KeepBackupCopy(path, SKU::userFileDir, backupPath, sizeof(backupPath))) {
        PrintLog(PRINT_NORMAL, "Unreadable settings file kept as %s", backupPath);
        return true;
    }
    PrintLog(PRINT_NORMAL, "Unreadable settings file %s could not be kept; it was not rewritten", path);
    return false;
}

void WriteSettingsFile(FILE *file, const IniDictionary *ini)
{
    WriteText(file, "; Vantor Engine Config File\n");
    WriteText(file, "\n");
    WriteText(file, "[Game]\n");
    if (ini) {
        WriteTextLine(file, "dataFile", SettingText(ini, "Game:dataFile", "Data.zelk"));
        WriteText(file, "devMenu=%s\n", YesNo(engine.devMenu));
        if (iniparser_find_entry(ini, "Game:gameLogic"))
            WriteTextLine(file, "gameLogic", SettingText(ini, "Game:gameLogic", "Game"));
        WriteText(file, "faceButtonFlip=%s\n", YesNo(customSettings.confirmButtonFlip));
        if (engine.devMenu)
            WriteText(file, "enableControllerDebugging=%s\n", YesNo(customSettings.enableControllerDebugging));
        WriteText(file, "; Determines if the engine should pause when window focus is lost or not\n");
        WriteText(file, "disableFocusPause=%s\n", YesNo(customSettings.disableFocusPause));
        WriteText(file, "; The speed to run the game at while holding backspace. Defaults to x8 speed\n");
        WriteText(file, "fastForwardSpeed=%d\n", engine.fastForwardSpeed);
        if (iniparser_find_entry(ini, "Game:username"))
            WriteTextLine(file, "username", SettingText(ini, "Game:username", ""));
        WriteText(file, "; if -1, the game will decide what region to use, if 0 or higher, forces a specific region\n");
        WriteText(file, "region=%d\n", (int32)customSettings.region);
        WriteText(file, "; Determines if legacy modes are forced to load from the scripts folder instead of bytecode\n");
        WriteText(file, "txtScripts=%s\n", YesNo(customSettings.txtScripts));
        WriteText(file, "; Determines game type in scripts (0 = Standalone/Original releases, 1 = Ebbrin release)\n");
        WriteText(file, "gameType=%d\n", engine.gameType);
    }
    WriteText(file, "language=%d\n", SKU::curSKU.language);

    WriteText(file, "\n");
    WriteText(file, "[Video]\n");
    WriteText(file, "; NB: Fullscreen Resolution can be explicitly set with values fsWidth and fsHeight\n");
    WriteText(file, "; If not listed, fullscreen will just use the desktop resolution\n");
    WriteText(file, "windowed=%s\n", YesNo(videoSettings.windowed));
    WriteText(file, "border=%s\n", YesNo(videoSettings.border));
    WriteText(file, "exclusiveFS=%s\n", YesNo(videoSettings.exclusiveFS));
    WriteText(file, "vsync=%s\n", YesNo(videoSettings.vsync));
    WriteText(file, "tripleBuffering=%s\n", YesNo(videoSettings.tripleBuffering));
    if (ini && iniparser_find_entry(ini, "Video:pixWidth"))
        WriteText(file, "pixWidth=%d\n", videoSettings.pixWidth);
    WriteText(file, "winWidth=%d\n", videoSettings.winWidth);
    WriteText(file, "winHeight=%d\n", videoSettings.winHeight);
    if (videoSettings.fsWidth > 0)
        WriteText(file, "fsWidth=%d\n", videoSettings.fsWidth);
    if (videoSettings.fsHeight > 0)
        WriteText(file, "fsHeight=%d\n", videoSettings.fsHeight);
    if (videoSettings.refreshRate > 0)
        WriteText(file, "refreshRate=%d\n", videoSettings.refreshRate);
    WriteText(file, "shaderSupport=%s\n", YesNo(videoSettings.shaderSupport));
    // While a video plays its YUV shader is selected; the user's own choice is the one it returns to.
    WriteText(file, "screenShader=%d\n", VideoManager::active ? VideoManager::returnShader : videoSettings.screenShader);
    WriteText(file, "; Maximum width the screen will be allowed to be. A value of 0 will disable the maximum width\n");
    WriteText(file, "maxPixWidth=%d\n", customSettings.maxPixWidth);

    WriteText(file, "\n");
    WriteText(file, "[Audio]\n");
    WriteText(file, "streamsEnabled=%s\n", YesNo(engine.streamsEnabled));
    WriteText(file, "streamVolume=%f\n", engine.streamVolume);
    WriteText(file, "sfxVolume=%f\n", engine.sfxVolume);

    for (int32 m = 0; m < PLAYER_COUNT; ++m) {
        WriteText(file, "\n");
        WriteText(file, "[Keyboard Map %d]\n", m + 1);
        for (int32 b = 0; b < KEYMAP_BUTTONS; ++b)
            WriteText(file, "%s=0x%x\n", keyMapButtons[b].name, (uint32)(controller[m + 1].*keyMapButtons[b].button).keyMap);
    }

    for (int32 n = 0; n < gamePadCount; ++n) {
        const GamePadMapping *map = &gamePadMappings[n];
        WriteText(file, "\n");
        WriteText(file, "[GamePad Map %d]\n", n + 1);
        WriteTextLine(file, "name", map->name);
        WriteText(file, "type=0x%x\n", (uint32)map->type);
        WriteText(file, "vendorID=0x%x\n", (uint32)map->vendorID);
        WriteText(file, "productID=0x%x\n", (uint32)map->productID);

        WriteText(file, "mappingTypes=");
        for (int32 b = 0; b < GAMEPAD_MAPPING_BUTTONS; ++b)
            WriteText(file, "%d,", map->buttons[b].mappingType);
        WriteText(file, "\n");

        WriteText(file, "offsets=");
        for (int32 b = 0; b < GAMEPAD_MAPPING_BUTTONS; ++b)
            WriteText(file, "%d,", map->buttons[b].offset);
        WriteText(file, "\n");

        WriteText(file, "maskVals=");
        for (int32 b = 0; b < GAMEPAD_MAPPING_BUTTONS; ++b)
            WriteText(file, "%s,", map->buttons[b].maskVal ? MaskName(map->buttons[b].maskVal) : "?");
        WriteText(file, "\n");
    }
}

} // namespace

void Zelk::LoadSettingsINI()
{
    videoSettings.screenCount = 1;
    videoSettings.pixHeight   = 240;
    videoSettings.windowState = 0;
    bool32 useBuffer          = SKU::curSKU.platform != 0 && SKU::curSKU.platform != 0xFF;

    char path[SETTINGS_PATH_SIZE];
    SettingsPath(path);
    ReleaseGamePadMappings();

    // A first run has no file yet: that is said once, without the parser's complaint.
    bool32 missing     = SettingsFileMissing(path);
    IniDictionary *ini = missing ? nullptr : iniparser_load(path);
    if (ini) {
        ReadSettingsFile(ini, useBuffer);
        iniparser_freedict(ini);
        return;
    }

    const char *problem = ReadProblem(path);
    if (missing)
        PrintLog(PRINT_NORMAL, "Settings file %s does not exist; the defaults are used", path);
    else if (!problem)
        PrintLog(PRINT_NORMAL, "Settings file %s could not be parsed; the defaults are used", path);
    else if (strcmp(problem, "not found") != 0)
        PrintLog(PRINT_NORMAL, "Settings file %s cannot be read (%s); the defaults are used", path, problem);

    ApplyFirstRunDefaults();
    SaveSettingsINI(true);
    // The file just written has no devMenu key, so the next start turns the menu on exactly when no
    // data pack opens; the first run follows the same rule.
    engine.devMenu = !LoadDataPack("Data.zelk", useBuffer);
}

void Zelk::SaveSettingsINI(bool32 writeToFile)
{
    if (!writeToFile && !changedVideoSettings)
        return;

    char path[SETTINGS_PATH_SIZE];
    SettingsPath(path);

    IniDictionary *ini = SettingsFileMissing(path) ? nullptr : iniparser_load(path);
    if (!ini && !KeepUnreadableFile(path))
        return;

    // The whole file is made in memory and then replaces the old one in one step: a full disk or
    // any other write error keeps the old file as it was.
    char *text  = nullptr;
    size_t size = 0;
    FILE *file  = open_memstream(&text, &size);
    if (file) {
        WriteSettingsFile(file, ini);
        if (fclose(file) == 0)
            WriteFileSafely(path, text, size, SKU::userFileDir);
        else
            PrintLog(PRINT_NORMAL, "ERROR: cannot write %s: out of memory; the old file is kept", path);
    }
    free(text);
    iniparser_freedict(ini);
}

void Zelk::ReleaseGamePadMappings()
{
    free(gamePadMappings);
    gamePadMappings = nullptr;
    gamePadCount    = 0;
}
