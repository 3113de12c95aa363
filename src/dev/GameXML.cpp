// The mods' Game.xml reader every generation runs: the loop over the mods, the element readers, the
// placement of added stages and the colour text.

#include "dev/GameXML.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "scene/Scene.hpp"

#include <cstring>
#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

using tinyxml2::XMLElement;

const char *XMLText(const XMLElement *element, const char *name, const char *fallback)
{
    const char *text = element->Attribute(name);
    return text ? text : fallback;
}

inline bool32 IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
inline bool32 IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int32 HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An integer attribute: decimal (with a sign), or hexadecimal after "0x"; missing or without digits it
// is 0. Digits past what 32 bits hold keep the low 32 bits of the value.
int32 XMLInteger(const XMLElement *element, const char *name)
{
    const char *text = element->Attribute(name);
    if (!text)
        return 0;
    while (IsWhiteSpace(*text)) ++text;
    bool32 negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;

    uint32 value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (text += 2; HexDigitValue(*text) >= 0; ++text) value = value * 16 + (uint32)HexDigitValue(*text);
    }
    else {
        for (; IsDecimalDigit(*text); ++text) value = value * 10 + (uint32)(*text - '0');
    }
    return (int32)(negative ? 0u - value : value);
}

// ---- colour text ----
//
// A colour is either an optional "#" and six hexadecimal digits (two a component), or "(" three runs
// of decimal digits ")" with an optional comma and then optional white space between two runs. Digits
// of one run may also be split between two components (the third component can be the last digit of
// the second run, or of the first), exactly as a backtracking search for
//   (?:#?([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2}))|(?:\((\d+),?\s*(\d+),?\s*(\d+)\))   (case-insensitive)
// finds them; the hexadecimal form is tried first at every position. The search here is linear.

struct XMLColour {
    uint32 r, g, b; // as written: a decimal component may exceed 255
};

inline int32 DigitRun(const char *p)
{
    int32 length = 0;
    while (IsDecimalDigit(p[length])) ++length;
    return length;
}

// The digits of a component; more than fit in 32 bits keep the low 32 bits of the value.
inline uint32 ComponentValue(const char *p, int32 length)
{
    uint32 value = 0;
    for (int32 i = 0; i < length; ++i) value = value * 10 + (uint32)(p[i] - '0');
    return value;
}

// What may come between two components: an optional comma, then white space.
inline const char *SkipSeparator(const char *p)
{
    if (*p == ',')
        ++p;
    while (IsWhiteSpace(*p)) ++p;
    return p;
}

// "#" and fewer than six digits is tried again at the "#" itself, where no digit stands: no colour.
size_t MatchHexColour(const char *p, XMLColour *colour)
{
    size_t skip = *p == '#' ? 1 : 0;
    const char *digits = p + skip;
    for (int32 d = 0; d < 6; ++d) {
        if (HexDigitValue(digits[d]) < 0)
            return 0;
    }
    colour->r = (uint32)(HexDigitValue(digits[0]) << 4 | HexDigitValue(digits[1]));
    colour->g = (uint32)(HexDigitValue(digits[2]) << 4 | HexDigitValue(digits[3]));
    colour->b = (uint32)(HexDigitValue(digits[4]) << 4 | HexDigitValue(digits[5]));
    return skip + 6;
}

size_t MatchDecimalColour(const char *p, XMLColour *colour)
{
    if (*p != '(')
        return 0;
    const char *a = p + 1;
    int32 la      = DigitRun(a);
    if (!la)
        return 0;

    // The components in the order a backtracking search tries them: every run whole; then the last
    // digit of the second run as the third component; then the last digit of the first run as the
    // second; then the last two digits of the only run as the second and third.
    const char *part[3];
    int32 length[3];
    const char *end = nullptr;
    const char *b   = SkipSeparator(a + la);
    int32 lb        = DigitRun(b);
    if (lb) {
        const char *c = SkipSeparator(b + lb);
        int32 lc      = DigitRun(c);
        if (lc && c[lc] == ')') {
            part[0] = a, length[0] = la, part[1] = b, length[1] = lb, part[2] = c, length[2] = lc;
            end = c + lc + 1;
        }
        else if (b[lb] == ')' && lb >= 2) {
            part[0] = a, length[0] = la, part[1] = b, length[1] = lb - 1, part[2] = b + lb - 1, length[2] = 1;
            end = b + lb + 1;
        }
        else if (b[lb] == ')' && la >= 2) {
            part[0] = a, length[0] = la - 1, part[1] = a + la - 1, length[1] = 1, part[2] = b, length[2] = lb;
            end = b + lb + 1;
        }
    }
    else if (a[la] == ')' && la >= 3) {
        part[0] = a, length[0] = la - 2, part[1] = a + la - 2, length[1] = 1, part[2] = a + la - 1, length[2] = 1;
        end = a + la + 1;
    }
    if (!end)
        return 0;

    colour->r = ComponentValue(part[0], length[0]);
    colour->g = ComponentValue(part[1], length[1]);
    colour->b = ComponentValue(part[2], length[2]);
    return (size_t)(end - p);
}

// The length of the colour that starts at `p`, or 0 when none does.
size_t MatchColour(const char *p, XMLColour *colour)
{
    size_t length = MatchHexColour(p, colour);
    return length ? length : MatchDecimalColour(p, colour);
}

// ---- the work a file asks of the parser ----
//
// A walk over the file through the constructs the parser reads, in the parser's own order: the
// declaration, comments, CDATA sections and other "<!" constructs are passed over to their ends; an
// element tag has a name and attributes with quoted values (an end tag too); text runs to the next
// "<". It counts what the parser would spend on the two costs that grow faster than the file (the
// attributes of each element, the search for each character reference's ';') and names the line
// where one passes its bound. Where the file stops being what the parser reads, the parser stops
// too, with its own error, and so does the walk.

inline bool32 IsXMLNameStart(char c)
{
    unsigned char u = (unsigned char)c;
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == ':' || u == '_';
}
inline bool32 IsXMLNameChar(char c) { return IsXMLNameStart(c) || IsDecimalDigit(c) || c == '.' || c == '-'; }

struct GameXMLWalk {
    const char *p;
    const char *end; // the file's end, or its first NUL byte, where the parser's input ends
    int32 line;
    int64 referenceReach;

    void Step()
    {
        if (*p == '\n')
            ++line;
        ++p;
    }
    void SkipWhiteSpace()
    {
        while (p < end && IsWhiteSpace(*p)) Step();
    }
    // Past the next `pattern`; false when the file ends first.
    bool32 SkipPast(const char *pattern)
    {
        size_t length = strlen(pattern);
        while (p < end) {
            if ((size_t)(end - p) >= length && !memcmp(p, pattern, length)) {
                p += length;
                return true;
            }
            Step();
        }
        return false;
    }
    bool32 At(const char *pattern) const
    {
        size_t length = strlen(pattern);
        return (size_t)(end - p) >= length && !memcmp(p, pattern, length);
    }
    // A text or attribute value up to (not past) `stop`, adding what its character references cost:
    // the parser searches from each "&#" to the next ';' of the run, or to the run's end. False when the
    // reach passes its bound.
    bool32 ScanRun(char stop)
    {
        const char *run = p;
        int64 open   = 0; // references whose ';' is still to come
        int64 starts = 0; // the sum of their offsets in the run
        auto close = [&](const char *at) {
            referenceReach += open * (int64)(at - run) - starts;
            open = starts = 0;
        };
        while (p < end && *p != stop) {
            if (*p == '&' && p + 1 < end && p[1] == '#') {
                ++open;
                starts += p - run;
            }
            else if (*p == ';' && open) {
                close(p);
                if (referenceReach > GAMEXML_REFERENCE_REACH)
                    return false;
            }
            Step();
        }
        if (open)
            close(p);
        return referenceReach <= GAMEXML_REFERENCE_REACH;
    }
};

inline std::string LineReason(int32 line, const std::string &what) { return "line " + std::to_string(line) + ": " + what; }

// Why the file would cost the parser too much, or empty when it would not.
std::string CostlyGameXML(const char *text, size_t size)
{
    const char *nul = (const char *)memchr(text, 0, size);
    GameXMLWalk walk = { text, nul ? nul : text + size, 1, 0 };
    const char *referenceLine = "character references (\"&#\") whose ';' is missing or far away would take the parser too long";

    while (walk.p < walk.end) {
        if (*walk.p != '<') {
            if (!walk.ScanRun('<'))
                return LineReason(walk.line, referenceLine);
            continue;
        }
        // What the parser passes over: from the end of its opening to the end of its closing.
        static const char *const passedOver[][2] = { { "<?", "?>" }, { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<!", ">" } };
        const char *closing = nullptr;
        for (const auto &construct : passedOver) {
            if (walk.At(construct[0])) {
                walk.p += strlen(construct[0]);
                closing = construct[1];
                break;
            }
        }
        if (closing) {
            if (!walk.SkipPast(closing))
                return std::string();
            continue;
        }

        // An element's tag, or an end tag.
        const int32 tagLine = walk.line;
        ++walk.p;
        walk.SkipWhiteSpace();
        if (walk.p < walk.end && *walk.p == '/')
            ++walk.p;
        const char *name = walk.p;
        if (walk.p >= walk.end || !IsXMLNameStart(*walk.p))
            return std::string();
        while (walk.p < walk.end && IsXMLNameChar(*walk.p)) ++walk.p;
        const size_t nameLength = (size_t)(walk.p - name);

        int32 attributes = 0;
        for (;;) {
            walk.SkipWhiteSpace();
            if (walk.p >= walk.end)
                return std::string();
            if (*walk.p == '>') {
                ++walk.p;
                break;
            }
            if (walk.At("/>")) {
                walk.p += 2;
                break;
            }
            if (!IsXMLNameStart(*walk.p))
                return std::string();
            while (walk.p < walk.end && IsXMLNameChar(*walk.p)) ++walk.p;
            walk.SkipWhiteSpace();
            if (walk.p >= walk.end || *walk.p != '=')
                return std::string();
            ++walk.p;
            walk.SkipWhiteSpace();
            if (walk.p >= walk.end || (*walk.p != '"' && *walk.p != '\''))
                return std::string();
            char quote = *walk.p++;
            if (!walk.ScanRun(quote))
                return LineReason(walk.line, referenceLine);
            if (walk.p >= walk.end)
                return std::string();
            ++walk.p;
            if (++attributes > GAMEXML_ATTRIBUTE_LIMIT) {
                return LineReason(tagLine, "an element carries more than " + std::to_string(GAMEXML_ATTRIBUTE_LIMIT)
                                               + " attributes (XMLElement name=" + std::string(name, nameLength) + ")");
            }
        }
    }
    return std::string();
}

// ---- the element readers ----

void LoadXMLWindowText(const XMLElement *game)
{
    const XMLElement *title = game->FirstChildElement("title");
    if (!title)
        return;
    if (const char *name = title->Attribute("name"))
        CopyToField(gameVerInfo.title, sizeof(gameVerInfo.title), name);
}

void LoadXMLVariables(const GameXMLGeneration &generation, const XMLElement *game)
{
    const XMLElement *variables = game->FirstChildElement("variables");
    if (!variables || !generation.addVariable)
        return;
    for (const XMLElement *v = variables->FirstChildElement("variable"); v; v = v->NextSiblingElement("variable"))
        generation.addVariable(XMLText(v, "name", "unknownVariable"), XMLInteger(v, "value"));
}

void LoadXMLObjects(const GameXMLGeneration &generation, const XMLElement *game)
{
    const XMLElement *objects = game->FirstChildElement("objects");
    if (!objects || !generation.addObject)
        return;
    for (const XMLElement *o = objects->FirstChildElement("object"); o; o = o->NextSiblingElement("object"))
        generation.addObject({ XMLText(o, "name", "unknownObject"), XMLText(o, "script", "unknownObject.txt"), o->BoolAttribute("forceLoad", false) });
}

void LoadXMLSoundFX(const GameXMLGeneration &generation, const XMLElement *game)
{
    const XMLElement *sounds = game->FirstChildElement("sounds");
    if (!sounds || !generation.addSoundEffect)
        return;
    for (const XMLElement *s = sounds->FirstChildElement("soundfx"); s; s = s->NextSiblingElement("soundfx"))
        generation.addSoundEffect({ XMLText(s, "name", "unknownSFX"), XMLText(s, "path", "unknownSFX.wav"), XMLInteger(s, "maxConcurrentPlays") });
}

void LoadXMLPlayers(const GameXMLGeneration &generation, const XMLElement *game)
{
    const XMLElement *players = game->FirstChildElement("players");
    if (!players || !generation.addPlayer)
        return;
    for (const XMLElement *p = players->FirstChildElement("player"); p; p = p->NextSiblingElement("player"))
        generation.addPlayer(XMLText(p, "name", "unknownPlayer"));
}

inline int32 SceneListEntries() { return sceneInfo.listData ? sceneListLength : 0; }
inline int32 SceneCategories()
{
    int32 length = sceneInfo.listCategory ? categoryListLength : 0;
    return sceneInfo.categoryCount < length ? sceneInfo.categoryCount : length;
}

// The category of that name (the last one when several share it), appended when there is none; -1
// when the category list is full. A new category starts after the `entries` scenes the list holds.
int32 FindOrAddCategory(const char *text, int32 entries)
{
    char name[sizeof(SceneListInfo::name)];
    CopyToField(name, sizeof(name), text);
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strlen(name));

    for (int32 c = SceneCategories() - 1; c >= 0; --c) {
        if (HashMD5Equal(sceneInfo.listCategory[c].hash, hash))
            return c;
    }

    int32 index = SceneCategories();
    if (index >= 0xFF || entries >= SCENELIST_ENTRY_LIMIT) {
        PrintLog(PRINT_NORMAL, "[MOD] No room for the category %s of Game.xml", Printable(name).text);
        return -1;
    }
    if (index >= (sceneInfo.listCategory ? categoryListLength : 0) && !ResizeSceneCategories(index + 1)) {
        PrintLog(PRINT_NORMAL, "[MOD] No room for the category %s of Game.xml", Printable(name).text);
        return -1;
    }
    SceneListInfo *category = &sceneInfo.listCategory[index];
    memset(category, 0, sizeof(*category));
    memcpy(category->name, name, sizeof(name));
    memcpy(category->hash, hash, sizeof(hash));
    category->sceneOffsetStart = (uint16)entries;
    category->sceneOffsetEnd   = category->sceneOffsetStart;
    sceneInfo.categoryCount    = (uint8)(index + 1);
    return index;
}

void FillXMLScene(SceneListEntry *scene, const XMLElement *stage)
{
    memset(scene, 0, sizeof(*scene));
    CopyToField(scene->name, sizeof(scene->name), XMLText(stage, "name", "unknownStage"));
    GenerateHashMD5(scene->hash, scene->name, (int32)strlen(scene->name));
    CopyToField(scene->folder, sizeof(scene->folder), XMLText(stage, "folder", "unknownStageFolder"));
    CopyToField(scene->id, sizeof(scene->id), XMLText(stage, "id", "unknownStageID"));
    scene->filter = 0xFF;
}

// A stage taken from the file, with the category it goes to.
struct AddedStage {
    int32 category;
    const XMLElement *stage;
};

// Every stage goes in directly after its category's last scene, and the categories behind it move
// down by one. The category records are kept that way stage by stage while the file is read; the
// scenes themselves are then placed in one pass, so a file of many stages costs one growth of the
// list and one walk over it. Placing them relies on the categories lying in the list in their own
// order, as the loaders lay them out: a category's new stages come right after its scenes, before
// whatever the list holds behind them; the stages of new categories come last.
void LoadXMLStages(const GameXMLStageRules &rules, const XMLElement *game)
{
    const int32 oldEntries    = SceneListEntries();
    const int32 oldCategories = SceneCategories();
    std::vector<SceneListInfo> oldRecords(sceneInfo.listCategory, sceneInfo.listCategory + oldCategories);

    std::vector<AddedStage> added;
    int32 entries = oldEntries;
    for (int32 k = 0; k < rules.listCount; ++k) {
        const GameXMLStageList &kind = rules.lists[k];
        for (const XMLElement *list = game->FirstChildElement(kind.element); list; list = list->NextSiblingElement(kind.element)) {
            int32 index = kind.list == GAMEXML_NAMED_LIST ? FindOrAddCategory(XMLText(list, "name", "unknown list"), entries) : kind.list;
            if (index < 0 || index >= SceneCategories())
                continue;
            for (const XMLElement *stage = list->FirstChildElement("stage"); stage; stage = stage->NextSiblingElement("stage")) {
                SceneListInfo *category = &sceneInfo.listCategory[index];
                const char *name        = XMLText(stage, "name", "unknownStage");
                if (category->sceneCount >= 0xFF || entries >= SCENELIST_ENTRY_LIMIT) {
                    if (rules.fullListLine) {
                        PrintLog(PRINT_NORMAL, rules.fullListLine, Printable(category->name).text, Printable(name).text);
                        break;
                    }
                    PrintLog(PRINT_NORMAL, rules.noRoomLine, Printable(name).text);
                    continue;
                }
                if (category->sceneOffsetStart + category->sceneCount > entries) {
                    PrintLog(PRINT_NORMAL, rules.noRoomLine, Printable(name).text);
                    continue;
                }
                added.push_back({ index, stage });
                ++entries;
                category->sceneCount++;
                category->sceneOffsetEnd = (uint16)(category->sceneOffsetStart + category->sceneCount - 1);
                for (int32 c = index + 1; c < SceneCategories(); ++c) {
                    sceneInfo.listCategory[c].sceneOffsetStart++;
                    sceneInfo.listCategory[c].sceneOffsetEnd++;
                }
            }
        }
    }
    if (added.empty())
        return;

    // Growing the list may compact the stage pool and move both arrays: records are found by index.
    if (!ResizeSceneList(entries)) {
        for (const AddedStage &stage : added) PrintLog(PRINT_NORMAL, rules.noRoomLine, Printable(XMLText(stage.stage, "name", "unknownStage")).text);
        memcpy(sceneInfo.listCategory, oldRecords.data(), oldRecords.size() * sizeof(SceneListInfo));
        sceneInfo.categoryCount = (uint8)oldCategories;
        return;
    }

    // The stages by category, each category's in file order.
    std::stable_sort(added.begin(), added.end(), [](const AddedStage &a, const AddedStage &b) { return a.category < b.category; });
    std::vector<int32> firstAdded((size_t)SceneCategories() + 1, (int32)added.size());
    for (int32 a = (int32)added.size() - 1; a >= 0; --a) firstAdded[(size_t)added[(size_t)a].category] = a;
    for (int32 c = SceneCategories() - 1; c >= 0; --c) firstAdded[(size_t)c] = std::min(firstAdded[(size_t)c], firstAdded[(size_t)c + 1]);

    // The categories that were there gain their stages where their scenes ended: in list order, and
    // in category order where several end at the same place.
    std::vector<int32> order;
    for (int32 c = 0; c < oldCategories; ++c) {
        if (firstAdded[(size_t)c] < firstAdded[(size_t)c + 1])
            order.push_back(c);
    }
    auto endOf = [&](int32 c) { return oldRecords[(size_t)c].sceneOffsetStart + oldRecords[(size_t)c].sceneCount; };
    std::stable_sort(order.begin(), order.end(), [&](int32 a, int32 b) { return endOf(a) < endOf(b); });

    std::vector<SceneListEntry> placed((size_t)entries);
    size_t out = 0;
    auto placeStages = [&](int32 c) {
        for (int32 a = firstAdded[(size_t)c]; a < firstAdded[(size_t)c + 1]; ++a) FillXMLScene(&placed[out++], added[(size_t)a].stage);
    };
    size_t next = 0;
    for (int32 p = 0; p < oldEntries; ++p) {
        for (; next < order.size() && endOf(order[next]) <= p; ++next) placeStages(order[next]);
        placed[out++] = sceneInfo.listData[p];
    }
    for (; next < order.size(); ++next) placeStages(order[next]);
    for (int32 c = oldCategories; c < SceneCategories(); ++c) placeStages(c);
    memcpy(sceneInfo.listData, placed.data(), out * sizeof(SceneListEntry));
}

// The `color` elements of the first `palette`, then its `colors` elements, each kind in document
// order; the index of a colour text wraps within its bank.
void LoadXMLPalettes(const GameXMLGeneration &generation, const XMLElement *game)
{
    const XMLElement *palette = game->FirstChildElement("palette");
    if (!palette)
        return;

    for (const XMLElement *entry = palette->FirstChildElement("color"); entry; entry = entry->NextSiblingElement("color")) {
        generation.setColour((uint8)XMLInteger(entry, "bank"), (uint8)XMLInteger(entry, "index"), (uint32)XMLInteger(entry, "r"),
                             (uint32)XMLInteger(entry, "g"), (uint32)XMLInteger(entry, "b"));
    }

    for (const XMLElement *entry = palette->FirstChildElement("colors"); entry; entry = entry->NextSiblingElement("colors")) {
        uint8 bank  = (uint8)XMLInteger(entry, "bank");
        uint8 index = (uint8)XMLInteger(entry, "start");
        const char *text = entry->GetText();
        for (const char *p = text; p && *p;) {
            XMLColour colour;
            size_t length = MatchColour(p, &colour);
            if (!length) {
                ++p;
                continue;
            }
            generation.setColour(bank, index++, colour.r, colour.g, colour.b);
            p += length;
        }
    }
}

enum GameXMLRead { GAMEXML_MISSING, GAMEXML_TOO_LARGE, GAMEXML_READ };

// The whole file of the active mod, NUL-terminated.
GameXMLRead ReadGameXML(std::vector<char> *text)
{
    FileInfo info;
    InitFileInfo(&info);
    // Most mods have no Game.xml of their own.
    if (!LoadOptionalFile(&info, "Data/Game/Game.xml", FMODE_RB))
        return GAMEXML_MISSING;
    int32 size = info.fileSize;
    if (size < 0 || size > GAMEXML_SIZE_LIMIT) {
        CloseFile(&info);
        return GAMEXML_TOO_LARGE;
    }
    text->assign((size_t)size + 1, 0);
    ReadBytes(&info, text->data(), size);
    CloseFile(&info);
    return GAMEXML_READ;
}

// What the parser found wrong with a Game.xml, with its line, in words a mod maker can act on: the
// parser's own detail (the element or attribute it stopped at) follows in brackets.
std::string GameXMLProblem(GameXMLRead read, const tinyxml2::XMLDocument &document, const XMLElement *root)
{
    if (read == GAMEXML_TOO_LARGE)
        return "the file is larger than " + std::to_string(GAMEXML_SIZE_LIMIT) + " bytes";
    if (!document.Error()) {
        if (!root)
            return "it holds no element";
        return std::string("its root element is <") + root->Name() + ">, not <game>";
    }

    const char *what = nullptr;
    switch (document.ErrorID()) {
        case tinyxml2::XML_ERROR_PARSING_ELEMENT: what = "an element is not well formed"; break;
        case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE: what = "an attribute is not well formed (a value needs quotes)"; break;
        case tinyxml2::XML_ERROR_PARSING_TEXT: what = "text is not well formed"; break;
        case tinyxml2::XML_ERROR_PARSING_CDATA: what = "a CDATA section is not closed"; break;
        case tinyxml2::XML_ERROR_PARSING_COMMENT: what = "a comment is not closed"; break;
        case tinyxml2::XML_ERROR_PARSING_DECLARATION: what = "a declaration is not closed"; break;
        case tinyxml2::XML_ERROR_PARSING_UNKNOWN: what = "a construct is not closed"; break;
        case tinyxml2::XML_ERROR_EMPTY_DOCUMENT: what = "the file holds no element"; break;
        case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT: what = "an end tag does not match the element it closes"; break;
        case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED: what = "the elements are nested too deep"; break;
        case tinyxml2::XML_ERROR_PARSING: what = "an element is not closed, or the file does not parse"; break;
        default: what = document.ErrorName(); break;
    }
    std::string reason = what;
    if (document.ErrorLineNum() > 0)
        reason = "line " + std::to_string(document.ErrorLineNum()) + ": " + reason;
    // The parser's text ends with the detail after "Line number=N: ", when it has one.
    const char *full   = document.ErrorStr();
    const char *detail = full ? strstr(full, "Line number=") : nullptr;
    detail             = detail ? strstr(detail, ": ") : nullptr;
    if (detail && detail[2])
        reason += std::string(" (") + (detail + 2) + ")";
    return reason;
}

} // namespace

void Zelk::LoadModsGameXML(const GameXMLGeneration &generation, bool32 palettesOnly)
{
    SortMods();

    std::vector<char> text;
    for (int32 m = 0; m < (int32)modList.size() && modList[m].active; ++m) {
        modSettings.activeMod = m;
        GameXMLRead read      = ReadGameXML(&text);
        modSettings.activeMod = -1;
        if (read == GAMEXML_MISSING)
            continue;

        // A file too large to read, or too costly to parse, is reported like one that does not parse.
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        const XMLElement *game = nullptr;
        std::string costly;
        if (read == GAMEXML_READ) {
            costly = CostlyGameXML(text.data(), text.size() - 1);
            if (costly.empty()) {
                document.Parse(text.data(), text.size() - 1);
                game = document.Error() ? nullptr : document.RootElement();
            }
        }
        if (!game || strcmp(game->Name(), "game") != 0) {
            std::string reason = costly.empty() ? GameXMLProblem(read, document, game) : costly;
            PrintLog(PRINT_NORMAL, "[MOD] Failed to parse Game.xml file for mod %s: %s", Printable(modList[m].id.c_str()).text,
                     Printable(reason.c_str()).text);
            continue;
        }

        if (palettesOnly) {
            LoadXMLPalettes(generation, game);
            continue;
        }
        LoadXMLWindowText(game);
        LoadXMLVariables(generation, game);
        LoadXMLObjects(generation, game);
        LoadXMLSoundFX(generation, game);
        LoadXMLPlayers(generation, game);
        LoadXMLStages(generation.stages, game);
    }
    modSettings.activeMod = -1;
}
