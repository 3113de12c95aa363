// Opening a shared library by a flexible name (the game logic, mod logic): the candidate file names,
// the check of an ELF image against its file before the loader maps it, symbols and the loader's errors.

#include "core/LinkLibrary.hpp"
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Zelk;

// The loader's text for the last failure of Open or GetSymbol.
static char linkError[LINK_PATH_SIZE + 0x100];
// The file that exists but would not load, and why, from the last Open.
static char failedFile[LINK_PATH_SIZE];
static char failedReason[LINK_PATH_SIZE + 0x100];

static void SetLinkError(const char *text)
{
    snprintf(linkError, sizeof(linkError), "%s", text ? text : "unknown error");
}

// Keeps `file` and the reason it would not load. The loader's text names the library first, by the
// file or by the name it was asked for (`name`), "name: reason"; that name is dropped. A dependency
// it could not find is named in its place, and kept.
static void SetFailedFile(const char *file, const char *name, const char *reason)
{
    if (!reason)
        reason = "unknown error";
    for (const char *prefix : { file, name }) {
        size_t length = strlen(prefix);
        if (!strncmp(reason, prefix, length) && !strncmp(reason + length, ": ", 2)) {
            reason += length + 2;
            break;
        }
    }
    snprintf(failedFile, sizeof(failedFile), "%s", file);
    snprintf(failedReason, sizeof(failedReason), "%s", reason);
}

int32 Link::GetCandidates(const char *path, char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE], bool32 folderFirst)
{
    if (!path)
        return 0;

    size_t length = strnlen(path, LINK_PATH_SIZE);
    if (length >= LINK_PATH_SIZE)
        return 0;
    if (length >= 3 && !strcmp(path + length - 3, ".so"))
        length -= 3;

    size_t folderLength = 0;
    for (size_t i = 0; i < length; ++i) {
        if (path[i] == '/')
            folderLength = i + 1;
    }
    const char *file = path + folderLength;
    size_t fileLength = length - folderLength;

    int32 count = 0;
    // A candidate that would be cut short names some other file: the whole path is refused instead.
    auto add = [&](size_t prefixLength, const char *lib) {
        int32 written = snprintf(candidates[count], LINK_PATH_SIZE, "%.*s%s%.*s.so", (int)prefixLength, path, lib,
                                 (int)fileLength, file);
        if (written < 0 || written >= LINK_PATH_SIZE)
            return false;
        ++count;
        return true;
    };

    if (folderLength && !add(folderLength, "lib"))
        return 0;
    if (folderFirst && folderLength && !add(folderLength, ""))
        return 0;
    if (!add(0, "lib"))
        return 0;
    if (!folderFirst && folderLength && !add(folderLength, ""))
        return 0;
    if (!add(0, ""))
        return 0;
    return count;
}

namespace
{

// What is wrong with an ELF image of `size` bytes whose header is at `bytes` (at least the header's
// size), read through the header type and program header type of its class; null when every load
// segment lies inside the file. The loader maps load segments straight from the file, and a mapping
// that runs past the end of the file faults (SIGBUS) on first touch, inside the loader itself.
template <typename Header, typename ProgramHeader> const char *ElfImageProblem(FILE *file, const uint8 *bytes, uint64 size)
{
    Header header;
    memcpy(&header, bytes, sizeof(header));
    if (header.e_type != ET_DYN)
        return "not a shared library";
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0)
        return "damaged program headers";
    uint64 tableEnd = (uint64)header.e_phoff + (uint64)header.e_phnum * sizeof(ProgramHeader);
    if (header.e_phoff > size || tableEnd > size)
        return "cut short: its program headers lie past the end of the file";

    for (uint32 p = 0; p < header.e_phnum; ++p) {
        ProgramHeader segment;
        if (fseek(file, (long)(header.e_phoff + (uint64)p * sizeof(ProgramHeader)), SEEK_SET) != 0
            || fread(&segment, sizeof(segment), 1, file) != 1)
            return "cut short: its program headers cannot be read";
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        uint64 offset = segment.p_offset, fileSize = segment.p_filesz;
        if (offset > size || fileSize > size - offset)
            return "cut short: a segment lies past the end of the file";
    }
    return nullptr;
}

// The image this code runs in: its ELF header, which the link editor places at __ehdr_start.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((weak));

// Whether the header's class and machine are those of the program. The loader passes a library of
// another machine over as if it were missing ("No such file or directory"); the engine names it.
bool32 BuiltForThisMachine(const uint8 *bytes, size_t size)
{
    const ElfW(Ehdr) *self = &__ehdr_start;
    if (!self || size < EI_NIDENT + 4)
        return true;
    uint16 machine;
    memcpy(&machine, bytes + EI_NIDENT + 2, sizeof(machine)); // e_machine follows e_type in both classes
    return bytes[EI_CLASS] == self->e_ident[EI_CLASS] && machine == self->e_machine;
}

// Reads the ELF header and the program headers of a library file before the loader sees it. Null when
// the file may be handed to the loader (also when it is missing or may not be read: the loader then
// reports why), else the reason it is refused.
const char *LibraryFileProblem(const char *path)
{
    // A FIFO or a device in place of the library would hold the loader in its open() for good.
    const char *unreadable = ReadProblem(path);
    if (unreadable)
        return strcmp(unreadable, "not a regular file") == 0 ? unreadable : nullptr;
    FILE *file = OpenRegularFile(path, "rb");
    if (!file)
        return nullptr;
    struct stat status;
    uint64 size = fstat(fileno(file), &status) == 0 ? (uint64)status.st_size : 0;
    uint8 bytes[sizeof(Elf64_Ehdr)] = {};
    size_t got = fread(bytes, 1, sizeof(bytes), file);

    const char *problem = nullptr;
    if (got < EI_NIDENT || memcmp(bytes, ELFMAG, SELFMAG) != 0)
        problem = "not an ELF library";
    else if (bytes[EI_DATA] != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB))
        problem = "wrong byte order";
    else if (!BuiltForThisMachine(bytes, got))
        problem = "built for another architecture";
    else if (bytes[EI_CLASS] == ELFCLASS64)
        problem = got < sizeof(Elf64_Ehdr) ? "cut short: its header is incomplete" : ElfImageProblem<Elf64_Ehdr, Elf64_Phdr>(file, bytes, size);
    else if (bytes[EI_CLASS] == ELFCLASS32)
        problem = got < sizeof(Elf32_Ehdr) ? "cut short: its header is incomplete" : ElfImageProblem<Elf32_Ehdr, Elf32_Phdr>(file, bytes, size);
    else
        problem = "unknown ELF class";
    fclose(file);
    return problem;
}

// The file the loader would open for a candidate: a name with a folder part is that file; a bare name
// is looked up in the folders of LD_LIBRARY_PATH (an empty entry is the working folder), the folders a
// user can point at a game. Libraries installed in the system folders are the system's own and are
// left to the loader. Empty when no such file exists.
std::string LibraryFileFor(const char *candidate)
{
    if (strchr(candidate, '/'))
        return candidate;
    const char *folders = getenv("LD_LIBRARY_PATH");
    if (!folders)
        return std::string();
    for (const char *start = folders;;) {
        const char *end = strpbrk(start, ":;");
        std::string folder(start, end ? (size_t)(end - start) : strlen(start));
        std::string file = (folder.empty() ? std::string(".") : folder) + "/" + candidate;
        if (access(file.c_str(), F_OK) == 0)
            return file;
        if (!end)
            break;
        start = end + 1;
    }
    return std::string();
}

} // namespace

void *Link::Open(const char *path, bool32 folderFirst)
{
    char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE];
    int32 count = GetCandidates(path, candidates, folderFirst);
    if (!count) {
        SetLinkError(path ? "the library path is too long" : "no library path");
        return nullptr;
    }

    // The error worth reporting is that of a file that exists but would not load (a missing
    // dependency, a wrong architecture), not the "not found" of the candidates after it. When none
    // exists, the first candidate's: the file the game folder is expected to hold.
    failedFile[0]   = 0;
    failedReason[0] = 0;
    bool32 keptExisting = false;
    bool32 keptFirst    = false;
    for (int32 c = 0; c < count; ++c) {
        // A damaged library would crash the loader: it is refused, and the engine goes on without it.
        std::string file = LibraryFileFor(candidates[c]);
        const char *problem = file.empty() ? nullptr : LibraryFileProblem(file.c_str());
        if (problem) {
            PrintLog(PRINT_NORMAL, "ERROR: Library %s refused: %s", file.c_str(), problem);
            if (!keptExisting) {
                char text[LINK_PATH_SIZE + 0x80];
                snprintf(text, sizeof(text), "%s: %s", file.c_str(), problem);
                SetLinkError(text);
                SetFailedFile(file.c_str(), file.c_str(), problem);
                keptExisting = true;
            }
            continue;
        }
        // Every symbol is bound now: a library that calls a function nothing defines is refused here,
        // with the loader's text naming the file and the symbol, rather than ending the process at
        // the first call.
        void *handle = dlopen(candidates[c], RTLD_NOW);
        if (handle)
            return handle;
        const char *error = dlerror();
        bool32 exists     = !file.empty() && access(file.c_str(), F_OK) == 0;
        if (!keptExisting && (exists || !keptFirst)) {
            SetLinkError(error);
            if (exists)
                SetFailedFile(file.c_str(), candidates[c], error);
            keptExisting = exists;
            keptFirst    = true;
        }
    }
    return nullptr;
}

bool32 Link::Exists(const char *path, bool32 folderFirst)
{
    char candidates[LINK_CANDIDATE_COUNT][LINK_PATH_SIZE];
    int32 count = GetCandidates(path, candidates, folderFirst);
    for (int32 c = 0; c < count; ++c) {
        std::string file = LibraryFileFor(candidates[c]);
        if (!file.empty() && access(file.c_str(), F_OK) == 0)
            return true;
    }
    return false;
}

void *Link::GetSymbol(void *handle, const char *symbol)
{
    // dlsym with a null handle would search the program's global scope.
    if (!handle || !symbol) {
        SetLinkError("no library is open");
        return nullptr;
    }
    dlerror();
    void *address = dlsym(handle, symbol);
    if (!address)
        SetLinkError(dlerror());
    return address;
}

const char *Link::GetError() { return linkError[0] ? linkError : "unknown error"; }

const char *Link::GetFailedFile() { return failedFile; }

const char *Link::GetFailedReason() { return failedReason; }

const char *Link::GetPath(void *handle)
{
    struct link_map *map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !map->l_name[0])
        return "a library of unknown path";
    return map->l_name;
}

void Link::Close(void *handle)
{
    if (handle)
        dlclose(handle);
}
