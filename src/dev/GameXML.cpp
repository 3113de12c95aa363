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
#include <unordered_map>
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
// attributes of each element, the search for each character reference's ';') and the records its
// document would keep (a node for every element, every construct and every text that is not white
// space alone, which the parser drops; and the attributes), and names the line where one passes its
// bound. Where the file stops being what the parser reads, the parser stops too, with its own error,
// and so does the walk: what its document holds then is no more than the walk counted.

inline bool32 IsXMLNameStart(char c)
{
    unsigned char u = (unsigned char)c;
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == ':' || u == '_';
}
inline bool32 IsXMLNameChar(char c) { return IsXMLNameStart(c) || IsDecimalDigit(c) || c == '.' || c == '-'; }

struct GameXMLWalk {
    const char *p;
    const char *end; // the file's end, or its first NUL byte, where the parser's input ends
    int64 referenceReach;
    int64 nodes;
    int64 attributes;

    // One more node of the document; false past the bound.
    bool32 AddNode() { return ++nodes <= GAMEXML_NODE_LIMIT; }

    void SkipWhiteSpace()
    {
        while (p < end && IsWhiteSpace(*p)) ++p;
    }
    // Past the next `pattern`; false when the file ends first.
    bool32 SkipPast(const char *pattern, size_t length)
    {
        for (;;) {
            const char *at = (const char *)memchr(p, pattern[0], (size_t)(end - p));
            if (!at || (size_t)(end - at) < length) {
                p = end;
                return false;
            }
            if (!memcmp(at, pattern, length)) {
                p = at + length;
                return true;
            }
            p = at + 1;
        }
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
        for (; p < end; ++p) {
            char c = *p;
            if (c == stop)
                break;
            if (c == '&' && p + 1 < end && p[1] == '#') {
                ++open;
                starts += p - run;
            }
            else if (c == ';' && open) {
                close(p);
                if (referenceReach > GAMEXML_REFERENCE_REACH)
                    return false;
            }
        }
        if (open)
            close(p);
        return referenceReach <= GAMEXML_REFERENCE_REACH;
    }
};

// "line N: " and the reason, N being the line of `at` in the file that starts at `text`.
inline std::string LineReason(const char *text, const char *at, const std::string &what)
{
    int64 line = 1;
    for (const char *p = text; (p = (const char *)memchr(p, '\n', (size_t)(at - p))) != nullptr; ++p) ++line;
    return "line " + std::to_string(line) + ": " + what;
}

// Why the file would cost the parser too much, or empty when it would not.
std::string CostlyGameXML(const char *text, size_t size)
{
    const char *nul = (const char *)memchr(text, 0, size);
    GameXMLWalk walk = { text, nul ? nul : text + size, 0, 0, 0 };
    const char *referenceLine = "character references (\"&#\") whose ';' is missing or far away would take the parser too long";
    const std::string nodeLine = "more than " + std::to_string(GAMEXML_NODE_LIMIT)
                                 + " elements, texts and comments, far more than every table together takes";
    const std::string attributeLine = "more than " + std::to_string(GAMEXML_ATTRIBUTE_TOTAL_LIMIT)
                                      + " attributes in all, far more than the entries of every table together carry";

    while (walk.p < walk.end) {
        if (*walk.p != '<') {
            const char *run = walk.p;
            if (!walk.ScanRun('<'))
                return LineReason(text, walk.p, referenceLine);
            const char *first = run;
            while (first < walk.p && IsWhiteSpace(*first)) ++first;
            if (first < walk.p && !walk.AddNode())
                return LineReason(text, first, nodeLine);
            continue;
        }
        // What the parser passes over: from the end of its opening to the end of its closing.
        if (walk.p + 1 < walk.end && (walk.p[1] == '?' || walk.p[1] == '!')) {
            const char *opening = walk.p;
            static const char *const passedOver[][2] = { { "<?", "?>" }, { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<!", ">" } };
            const char *closing = nullptr;
            for (const auto &construct : passedOver) {
                size_t length = strlen(construct[0]);
                if ((size_t)(walk.end - walk.p) >= length && !memcmp(walk.p, construct[0], length)) {
                    walk.p += length;
                    closing = construct[1];
                    break;
                }
            }
            if (!closing || !walk.SkipPast(closing, strlen(closing)))
                return std::string();
            if (!walk.AddNode())
                return LineReason(text, opening, nodeLine);
            continue;
        }

        // An element's tag, or an end tag.
        const char *tag = walk.p;
        ++walk.p;
        walk.SkipWhiteSpace();
        bool32 endTag = walk.p < walk.end && *walk.p == '/';
        if (endTag)
            ++walk.p;
        const char *name = walk.p;
        if (walk.p >= walk.end || !IsXMLNameStart(*walk.p))
            return std::string();
        // An end tag's record is dropped once it has closed its element.
        if (!endTag && !walk.AddNode())
            return LineReason(text, tag, nodeLine);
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
            if (*walk.p == '/' && walk.p + 1 < walk.end && walk.p[1] == '>') {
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
                return LineReason(text, walk.p, referenceLine);
            if (walk.p >= walk.end)
                return std::string();
            ++walk.p;
            if (++attributes > GAMEXML_ATTRIBUTE_LIMIT) {
                return LineReason(text, tag, "an element carries more than " + std::to_string(GAMEXML_ATTRIBUTE_LIMIT)
                                                 + " attributes (XMLElement name=" + std::string(name, nameLength) + ")");
            }
            if (++walk.attributes > GAMEXML_ATTRIBUTE_TOTAL_LIMIT)
                return LineReason(text, tag, attributeLine);
        }
    }
    return std::string();
}

// ---- one pass over the files ----

// What the pass is at: the mod whose file is read (for its lines), and the elements walked since the
// stop signal was last looked at.
struct GameXMLRun {
    const char *mod;
    int32 sinceLook;
    bool32 stopped;

    // One more element walked; true once a stop signal has been seen.
    bool32 Step() { return ++sinceLook >= GAMEXML_STOP_INTERVAL ? LookNow() : stopped; }
    bool32 LookNow()
    {
        sinceLook = 0;
        stopped   = stopped || stopSignal != 0;
        return stopped;
    }
    void Refused(int32 count, const char *entries, const char *reason) const
    {
        if (count > 0)
            PrintLog(PRINT_NORMAL, "[MOD] Game.xml of mod %s: %d %s refused: %s", Printable(mod).text, count, entries, reason);
    }
};

inline bool32 NameIs(const char *name, const char *wanted) { return name[0] == wanted[0] && !strcmp(name, wanted); }

// Every child element of `parent` named `name`, in document order. Each node passed counts as a step,
// whatever it is: a file of many other elements or comments costs its walk no more than its entries.
template <typename Visit>
void ForEachChild(const XMLElement *parent, const char *name, GameXMLRun *run, Visit visit)
{
    for (const tinyxml2::XMLNode *node = parent->FirstChild(); node && !run->Step(); node = node->NextSibling()) {
        const XMLElement *element = node->ToElement();
        if (element && NameIs(element->Name(), name))
            visit(element);
    }
}

// The elements under `game` the readers take, found in one walk: the first of each single kind, and
// every element of each stage-list kind in document order.
struct GameXMLElements {
    const XMLElement *title = nullptr, *variables = nullptr, *objects = nullptr, *sounds = nullptr, *players = nullptr, *palette = nullptr;
    std::vector<std::vector<const XMLElement *>> lists;

    GameXMLElements(const XMLElement *game, const GameXMLStageRules &rules, GameXMLRun *run) : lists((size_t)rules.listCount)
    {
        const struct {
            const char *name;
            const XMLElement **first;
        } singles[] = { { "title", &title }, { "variables", &variables }, { "objects", &objects },
                        { "sounds", &sounds }, { "players", &players },     { "palette", &palette } };
        // The first letters of the names taken: most elements of a large file are told apart by theirs.
        bool taken[0x100] = {};
        for (const auto &single : singles) taken[(uint8)single.name[0]] = true;
        for (int32 k = 0; k < rules.listCount; ++k) taken[(uint8)rules.lists[k].element[0]] = true;

        for (const tinyxml2::XMLNode *node = game->FirstChild(); node && !run->Step(); node = node->NextSibling()) {
            const XMLElement *element = node->ToElement();
            if (!element)
                continue;
            const char *name = element->Name();
            if (!taken[(uint8)name[0]])
                continue;
            for (const auto &single : singles) {
                if (!*single.first && NameIs(name, single.name))
                    *single.first = element;
            }
            for (int32 k = 0; k < rules.listCount; ++k) {
                if (NameIs(name, rules.lists[k].element))
                    lists[(size_t)k].push_back(element);
            }
        }
    }
};

// The entries named `name` of `list`, as many as `table` has room for handed to `add`; the rest are
// counted and reported in one line.
template <typename Add>
void ReadTableEntries(const XMLElement *list, const char *name, const GameXMLTable &table, GameXMLRun *run, Add add)
{
    if (!list)
        return;
    int32 room    = table.room ? table.room(table.capacity) : 0;
    int32 refused = 0;
    ForEachChild(list, name, run, [&](const XMLElement *entry) {
        if (room <= 0) {
            ++refused;
            return;
        }
        --room;
        add(entry);
    });
    char reason[64];
    snprintf(reason, sizeof(reason), "the table holds %d", table.capacity);
    run->Refused(refused, table.entries, reason);
}

// ---- the element readers ----

void LoadXMLWindowText(const XMLElement *title)
{
    if (!title)
        return;
    if (const char *name = title->Attribute("name"))
        CopyToField(gameVerInfo.title, sizeof(gameVerInfo.title), name);
}

void LoadXMLVariables(const GameXMLGeneration &generation, const XMLElement *variables, GameXMLRun *run)
{
    if (!generation.addVariable)
        return;
    ReadTableEntries(variables, "variable", generation.variables, run,
                     [&](const XMLElement *v) { generation.addVariable(XMLText(v, "name", "unknownVariable"), XMLInteger(v, "value")); });
}

void LoadXMLObjects(const GameXMLGeneration &generation, const XMLElement *objects, GameXMLRun *run)
{
    if (!generation.addObject)
        return;
    ReadTableEntries(objects, "object", generation.objects, run, [&](const XMLElement *o) {
        generation.addObject({ XMLText(o, "name", "unknownObject"), XMLText(o, "script", "unknownObject.txt"), o->BoolAttribute("forceLoad", false) });
    });
}

void LoadXMLSoundFX(const GameXMLGeneration &generation, const XMLElement *sounds, GameXMLRun *run)
{
    if (!generation.addSoundEffect)
        return;
    ReadTableEntries(sounds, "soundfx", generation.sounds, run, [&](const XMLElement *s) {
        generation.addSoundEffect({ XMLText(s, "name", "unknownSFX"), XMLText(s, "path", "unknownSFX.wav"), XMLInteger(s, "maxConcurrentPlays") });
    });
}

void LoadXMLPlayers(const GameXMLGeneration &generation, const XMLElement *players, GameXMLRun *run)
{
    if (!generation.addPlayer)
        return;
    ReadTableEntries(players, "player", generation.players, run,
                     [&](const XMLElement *p) { generation.addPlayer(XMLText(p, "name", "unknownPlayer")); });
}

inline int32 SceneListEntries() { return sceneInfo.listData ? sceneListLength : 0; }
inline int32 SceneCategories()
{
    int32 length = sceneInfo.listCategory ? categoryListLength : 0;
    return sceneInfo.categoryCount < length ? sceneInfo.categoryCount : length;
}

// The categories by name, each name giving the last category of that name. A category's hash is the
// MD5 of the name it holds (the loaders and this reader store both together), so finding it by that
// name finds it by hash, without hashing every name a file gives: a file of many categories past
// the list's room costs one look-up each.
typedef std::unordered_map<std::string, int32> CategoryNames;

CategoryNames NameCategories()
{
    CategoryNames names;
    for (int32 c = 0; c < SceneCategories(); ++c)
        names[std::string(sceneInfo.listCategory[c].name, strnlen(sceneInfo.listCategory[c].name, sizeof(SceneListInfo::name)))] = c;
    return names;
}

// The category of that name (the last one when several share it), appended when there is none; -1
// when the category list is full. A new category starts after the `entries` scenes the list holds.
int32 FindOrAddCategory(const char *text, int32 entries, CategoryNames *names)
{
    char name[sizeof(SceneListInfo::name)];
    CopyToField(name, sizeof(name), text);
    auto found = names->find(name);
    if (found != names->end())
        return found->second;

    int32 index = SceneCategories();
    if (index >= 0xFF || entries >= SCENELIST_ENTRY_LIMIT)
        return -1;
    if (index >= (sceneInfo.listCategory ? categoryListLength : 0) && !ResizeSceneCategories(index + 1))
        return -1;
    SceneListInfo *category = &sceneInfo.listCategory[index];
    memset(category, 0, sizeof(*category));
    memcpy(category->name, name, sizeof(name));
    GenerateHashMD5(category->hash, name, (int32)strlen(name));
    category->sceneOffsetStart = (uint16)entries;
    category->sceneOffsetEnd   = category->sceneOffsetStart;
    sceneInfo.categoryCount    = (uint8)(index + 1);
    (*names)[name]             = index;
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
// whatever the list holds behind them; the stages of new categories come last. A category that finds
// no room is refused with its stages; a stage that finds none is refused alone.
void LoadXMLStages(const GameXMLStageRules &rules, const GameXMLElements &elements, GameXMLRun *run)
{
    const int32 oldEntries    = SceneListEntries();
    const int32 oldCategories = SceneCategories();
    std::vector<SceneListInfo> oldRecords(sceneInfo.listCategory, sceneInfo.listCategory + oldCategories);

    std::vector<AddedStage> added;
    CategoryNames names = NameCategories();
    int32 entries = oldEntries, refusedCategories = 0, refusedStages = 0;
    for (int32 k = 0; k < rules.listCount && !run->stopped; ++k) {
        const GameXMLStageList &kind = rules.lists[k];
        for (const XMLElement *list : elements.lists[(size_t)k]) {
            if (run->Step())
                break;
            int32 index = kind.list == GAMEXML_NAMED_LIST ? FindOrAddCategory(XMLText(list, "name", "unknown list"), entries, &names) : kind.list;
            bool32 listed = index >= 0 && index < SceneCategories();
            if (!listed && kind.list == GAMEXML_NAMED_LIST)
                ++refusedCategories;
            ForEachChild(list, "stage", run, [&](const XMLElement *stage) {
                if (!listed) {
                    ++refusedStages;
                    return;
                }
                SceneListInfo *category = &sceneInfo.listCategory[index];
                if (category->sceneCount >= 0xFF || entries >= SCENELIST_ENTRY_LIMIT || category->sceneOffsetStart + category->sceneCount > entries) {
                    ++refusedStages;
                    return;
                }
                added.push_back({ index, stage });
                ++entries;
                category->sceneCount++;
                category->sceneOffsetEnd = (uint16)(category->sceneOffsetStart + category->sceneCount - 1);
                for (int32 c = index + 1; c < SceneCategories(); ++c) {
                    sceneInfo.listCategory[c].sceneOffsetStart++;
                    sceneInfo.listCategory[c].sceneOffsetEnd++;
                }
            });
        }
    }
    run->Refused(refusedCategories, "categories", "no room in the category list");

    // Growing the list may compact the stage pool and move both arrays: records are found by index.
    if (!added.empty() && !ResizeSceneList(entries)) {
        refusedStages += (int32)added.size();
        added.clear();
        memcpy(sceneInfo.listCategory, oldRecords.data(), oldRecords.size() * sizeof(SceneListInfo));
        sceneInfo.categoryCount = (uint8)oldCategories;
    }
    run->Refused(refusedStages, "stages", "no room in their category or the scene list");
    if (added.empty())
        return;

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

// ---- palette colours ----

// One colour a file sets: its bank and index, and its components as read.
struct PaletteWrite {
    uint8 bank, index;
    uint32 r, g, b;
};

// Only the last colour a file sets at each bank and index shows, so the writes are kept as the last
// one of each place, in the order they were made: applied in that order they leave every palette as
// all of them would, even where two banks are one palette (the legacy bank 255 is the one in use). A
// file's writes thus never take more than one per place.
void KeepLastWrites(std::vector<PaletteWrite> *writes)
{
    std::vector<bool> seen(0x10000);
    size_t kept = writes->size();
    for (size_t w = writes->size(); w-- > 0;) {
        const PaletteWrite &write = (*writes)[w];
        size_t place              = (size_t)write.bank << 8 | write.index;
        if (!seen[place]) {
            seen[place]       = true;
            (*writes)[--kept] = write;
        }
    }
    writes->erase(writes->begin(), writes->begin() + (std::ptrdiff_t)kept);
}

// The colours of the first `palette`: its `color` elements, then its `colors` elements, each kind in
// document order; the index of a colour text wraps within its bank.
std::vector<PaletteWrite> ReadXMLPalette(const XMLElement *palette, GameXMLRun *run)
{
    std::vector<PaletteWrite> writes;
    if (!palette)
        return writes;
    auto add = [&](const PaletteWrite &write) {
        writes.push_back(write);
        if (writes.size() >= 4 * 0x10000)
            KeepLastWrites(&writes);
    };

    ForEachChild(palette, "color", run, [&](const XMLElement *entry) {
        add({ (uint8)XMLInteger(entry, "bank"), (uint8)XMLInteger(entry, "index"), (uint32)XMLInteger(entry, "r"), (uint32)XMLInteger(entry, "g"),
              (uint32)XMLInteger(entry, "b") });
    });

    ForEachChild(palette, "colors", run, [&](const XMLElement *entry) {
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
            add({ bank, index++, colour.r, colour.g, colour.b });
            p += length;
        }
    });
    KeepLastWrites(&writes);
    return writes;
}

// What the palette pass of one mod's turn does with the file it was served, kept from the pass that
// last parsed that file: its palette colours, or the reason the file is skipped.
struct PaletteTurn {
    bool32 known;
    size_t size; // the file's bytes, and their fingerprint
    uint64 hash;
    std::string problem;
    std::vector<PaletteWrite> writes;
};
std::vector<PaletteTurn> paletteTurns; // by the mod's place in the load order

// A fingerprint of a file's bytes, telling a file that changed from the one parsed before: a word at a
// time, so that it costs little beside the parse it spares.
uint64 FileFingerprint(const char *bytes, size_t size)
{
    uint64 hash = 0x9E3779B97F4A7C15ull ^ (uint64)size;
    size_t w    = 0;
    for (; w + 8 <= size; w += 8) {
        uint64 word;
        memcpy(&word, bytes + w, sizeof(word));
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    for (; w < size; ++w) hash = (hash ^ (uint8)bytes[w]) * 0x100000001B3ull;
    return hash ^ (hash >> 32);
}

PaletteTurn *FindPaletteTurn(int32 mod, const std::vector<char> &text, uint64 *hash)
{
    *hash = FileFingerprint(text.data(), text.size() - 1);
    if ((size_t)mod >= paletteTurns.size())
        paletteTurns.resize((size_t)mod + 1);
    PaletteTurn *turn = &paletteTurns[(size_t)mod];
    return turn->known && turn->size == text.size() - 1 && turn->hash == *hash ? turn : nullptr;
}

void KeepPaletteTurn(int32 mod, const std::vector<char> &text, uint64 hash, std::string problem, std::vector<PaletteWrite> writes)
{
    PaletteTurn *turn = &paletteTurns[(size_t)mod];
    turn->known       = true;
    turn->size        = text.size() - 1;
    turn->hash        = hash;
    turn->problem     = std::move(problem);
    turn->writes      = std::move(writes);
}

void ApplyPalette(const GameXMLGeneration &generation, const std::vector<PaletteWrite> &writes)
{
    for (const PaletteWrite &write : writes) generation.setColour(write.bank, write.index, write.r, write.g, write.b);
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

void ReportGameXMLProblem(const char *mod, const std::string &reason)
{
    PrintLog(PRINT_NORMAL, "[MOD] Failed to parse Game.xml file for mod %s: %s", Printable(mod).text, Printable(reason.c_str()).text);
}

} // namespace

void Zelk::LoadModsGameXML(const GameXMLGeneration &generation, bool32 palettesOnly)
{
    SortMods();

    GameXMLRun run = { "", 0, false };
    std::vector<char> text;
    for (int32 m = 0; m < (int32)modList.size() && modList[m].active && !run.LookNow(); ++m) {
        run.mod               = modList[m].id.c_str();
        modSettings.activeMod = m;
        GameXMLRead read      = ReadGameXML(&text);
        modSettings.activeMod = -1;
        if (read == GAMEXML_MISSING)
            continue;

        // A palette pass over bytes that were parsed before applies what they gave then.
        uint64 hash = 0;
        if (read == GAMEXML_READ) {
            const PaletteTurn *turn = FindPaletteTurn(m, text, &hash);
            if (turn && palettesOnly) {
                if (!turn->problem.empty())
                    ReportGameXMLProblem(run.mod, turn->problem);
                ApplyPalette(generation, turn->writes);
                continue;
            }
        }

        // A file too large to read, or too costly to parse, is reported like one that does not parse.
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        const XMLElement *game = nullptr;
        std::string costly;
        if (read == GAMEXML_READ) {
            costly = CostlyGameXML(text.data(), text.size() - 1);
            if (costly.empty() && !run.LookNow()) {
                document.Parse(text.data(), text.size() - 1);
                game = document.Error() ? nullptr : document.RootElement();
            }
        }
        if (run.LookNow())
            break;
        if (!game || strcmp(game->Name(), "game") != 0) {
            std::string reason = costly.empty() ? GameXMLProblem(read, document, game) : costly;
            ReportGameXMLProblem(run.mod, reason);
            if (read == GAMEXML_READ)
                KeepPaletteTurn(m, text, hash, std::move(reason), {});
            continue;
        }

        GameXMLElements elements(game, generation.stages, &run);
        std::vector<PaletteWrite> writes = ReadXMLPalette(elements.palette, &run);
        if (run.stopped)
            break;
        if (palettesOnly)
            ApplyPalette(generation, writes);
        KeepPaletteTurn(m, text, hash, std::string(), std::move(writes));
        if (palettesOnly)
            continue;

        LoadXMLWindowText(elements.title);
        LoadXMLVariables(generation, elements.variables, &run);
        LoadXMLObjects(generation, elements.objects, &run);
        LoadXMLSoundFX(generation, elements.sounds, &run);
        LoadXMLPlayers(generation, elements.players, &run);
        LoadXMLStages(generation.stages, elements, &run);
    }
    modSettings.activeMod = -1;
}
