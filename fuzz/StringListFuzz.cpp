// String lists: UTF-16 files with their byte-order mark and UTF-8 files with or without one, then the
// list split into lines the way game logic asks for them.
#include "FuzzSupport.hpp"
#include "core/StringFiles.hpp"
#include "core/Text.hpp"

using namespace ZelkFuzz;

namespace
{

Bytes Utf8(const std::string &text, bool mark)
{
    Bytes bytes;
    if (mark)
        bytes = { 0xEF, 0xBB, 0xBF };
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

Bytes Utf16(const std::u16string &text)
{
    Bytes bytes = { 0xFF, 0xFE };
    for (char16_t unit : text) {
        bytes.push_back((uint8_t)unit);
        bytes.push_back((uint8_t)(unit >> 8));
    }
    return bytes;
}

} // namespace

void ZelkFuzz::SetUpTarget() {}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    const std::string lines = "Start\nOptions\n\xC3\x89quipe \xE2\x98\xBA\n\xF0\x9F\x8E\xAE pad\nQuit\n";
    seeds.Add("utf8", Utf8(lines, false));
    seeds.Add("utf8-mark", Utf8(lines, true));
    seeds.Add("utf8-cut", Utf8("one\ntwo \xE2\x98", false));
    seeds.Add("utf8-bad", Utf8("\xFF\xC0\x80\n\xED\xA0\x80\n\xF8\x88\x80\x80\x80\n", false));
    seeds.Add("utf16", Utf16(u"Start\nOptions\n\u263A\nQuit\n"));
    Bytes odd = Utf16(u"x\ny");
    odd.push_back(0x41);
    seeds.Add("utf16-odd", odd);
    seeds.Add("no-lines", Utf8("a single line without an end", false));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    ClearAllPools();
    WriteGameFile("Data/Strings/Fuzz.txt", data, size);

    String list = {};
    LoadStringList(&list, "Fuzz.txt", 0);

    // Lines from the start, from the middle, and more lines than the list holds.
    String lines[8] = {};
    SplitStringList(lines, &list, 0, 8);
    SplitStringList(lines, &list, 2, 3);
    SplitStringList(lines + 7, &list, 1000, 1);
    // The list split into itself, as a caller may do with its own line.
    SplitStringList(&list, &list, 1, 1);
}
