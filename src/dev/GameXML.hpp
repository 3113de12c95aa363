#pragma once
// The mods' Game.xml reader that every generation runs, and the record through which a generation
// says where each element of the file goes.

#include "core/Types.hpp"

namespace Zelk
{

// An `object` of `objects`, with its defaults.
struct GameXMLObject {
    const char *name;   // "unknownObject"
    const char *script; // "unknownObject.txt"
    bool32 forceLoad;   // false
};

// A `soundfx` of `sounds`, with its defaults.
struct GameXMLSound {
    const char *name;          // "unknownSFX"
    const char *path;          // "unknownSFX.wav"
    int32 maxConcurrentPlays;  // 0
};

// The stage lists are elements directly under `game`: each one of `element` adds its `stage`
// elements to the category at index `list`, or, for GAMEXML_NAMED_LIST, to the category its `name`
// attribute names (appended when there is none).
#define GAMEXML_NAMED_LIST (-1)
struct GameXMLStageList {
    const char *element;
    int32 list;
};

struct GameXMLStageRules {
    const GameXMLStageList *lists; // read kind by kind, each kind's elements in document order
    int32 listCount;
};

// The table one kind of entry goes to. Before a file's entries of the kind are read, `room` says how
// many more of its `capacity` the table takes; that many are handed to the adder, each one counting whether or not it
// adds anything (a sound effect whose file is missing claims no slot, yet has had its turn), and the
// rest are refused without being looked at, with one line for them all:
//   "[MOD] Game.xml of mod %s: %d <entries> refused: the table holds <capacity>"
struct GameXMLTable {
    int32 (*room)(int32 capacity);
    const char *entries; // what the line calls them: "global variables"
    int32 capacity;      // how many the table holds in all
};

// What one generation takes from a Game.xml. A null adder leaves its elements unread. The title
// always goes to gameVerInfo.
struct GameXMLGeneration {
    void (*addVariable)(const char *name, int32 value); // `variable` of `variables`: "unknownVariable", 0
    GameXMLTable variables;
    void (*addObject)(const GameXMLObject &object);
    GameXMLTable objects;
    void (*addSoundEffect)(const GameXMLSound &sound);
    GameXMLTable sounds;
    void (*addPlayer)(const char *name); // `player` of `players`: "unknownPlayer"
    GameXMLTable players;
    GameXMLStageRules stages;
    // A palette colour: its 8-bit bank and index as the file gives them, and its red, green and blue
    // components as read (not limited to 8 bits). A bank the generation has no palette for is not
    // written.
    void (*setColour)(uint8 bank, uint8 index, uint32 r, uint32 g, uint32 b);
};

// A Game.xml larger than this is not read.
#define GAMEXML_SIZE_LIMIT (0x1000000)
// Attributes one element may carry. The reader takes at most five from any element (a palette
// colour's bank, index, r, g and b); the rest of the room is for whatever notes a mod's tools add.
// The parser checks each attribute of an element against every earlier one, so an element of N
// attributes costs it N * N / 2 comparisons: at this bound the largest file read parses in a fraction
// of a second, and a file with an element beyond it is refused before the parser sees it.
#define GAMEXML_ATTRIBUTE_LIMIT (64)
// How far the parser may search, over the whole file, for the ';' of character references ("&#"):
// it resolves each one by searching the rest of its text or attribute value for the ';', so a text of
// many references left open costs it the square of the text's length. Sixteen times the largest file
// read takes a small fraction of a second; a file asking for more is refused before the parser sees it.
#define GAMEXML_REFERENCE_REACH ((int64)16 * GAMEXML_SIZE_LIMIT)
// What the parser's document may hold: it keeps a record of about 120 bytes for every element, text,
// comment and other construct, and one of about 80 for every attribute, so that a file of the size
// read could take half a gigabyte in tiny elements. Every table of every generation filled to its
// last place (255 categories of 255 stages, the v4 stage lists, 2,304 palette colours, 1,024
// objects, the sound effects, variables and player names) takes about 70,000 elements carrying about
// 215,000 attributes: the bounds leave that file room to spare, and bound any document read, with
// the file's bytes the reader and the parser each hold, to about 80 MB. A file past either bound
// is refused before the parser sees it, with the line where it passes it.
#define GAMEXML_NODE_LIMIT            (0x30000) // elements, texts, comments and other constructs
#define GAMEXML_ATTRIBUTE_TOTAL_LIMIT (0x50000) // attributes of all the elements together

// Elements the reader walks between two looks at the stop signal: a stop signal received while the
// files are read ends the pass after at most this many more elements (and before the next file is
// parsed); what the pass has applied by then stays.
#define GAMEXML_STOP_INTERVAL (1024)

// Applies the Game.xml of every active mod in load order. Only the mod's own Game.xml is opened with
// the mod as the active mod; the files it names are found like any other, in the active mods in load
// order and then in the game. The palette pass (palettesOnly true) sets the palette colours; the
// configuration pass takes, in this order, the title, the variables, the objects, the sound effects,
// the players and the stages. A file that does not parse, or whose root is not `game`, is skipped
// with "[MOD] Failed to parse Game.xml file for mod %s: " and the reason (the parser's line and what
// it found wrong, the root's name, the file being too large, or the line where the file would cost
// the parser more than the bounds above allow).
//
// Entries the tables cannot take are refused as GameXMLTable says, and so are categories past the
// category list's 255 and stages that find no room in their category (255 scenes) or in the scene
// list: one line per kind and file, "[MOD] Game.xml of mod %s: %d categories refused: ..." and
// "... %d stages refused: ...". A file's palette colours are read once, by whichever pass parses it
// first; the palette passes after it read the file again, and apply what was kept from it while its
// bytes are the same.
void LoadModsGameXML(const GameXMLGeneration &generation, bool32 palettesOnly);

} // namespace Zelk
