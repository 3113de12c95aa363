// The local rich-presence service: the last presence id, each report written to the log.
#include "User/Dummy/DummyPresence.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

using namespace Zelk;

void SKU::DummyRichPresence::SetPresence(int32 id, String *text)
{
    // 8-bit text: the low 8 bits of each character, at most 255 of them, without a closing CR.
    char line[0x100];
    uint32 length = 0;
    if (text && text->chars) {
        uint32 count = text->length < text->size ? text->length : text->size;
        for (; length < count && length < sizeof(line) - 1; ++length) line[length] = (char)(text->chars[length] & 0xFF);
    }
    if (length && line[length - 1] == '\r')
        --length;
    line[length] = 0;

    presenceID = id;
    PrintLog(PRINT_NORMAL, "User/Dummy/DummyPresence: SetPresence() # Set rich presence string to %s\r\n", line);
}
