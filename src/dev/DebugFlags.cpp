// The developer menu's debug-flags page: the viewable variables, shown and edited in game memory at
// their own width and signedness.
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/DebugLocal.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"

#include <cstring>

using namespace Zelk;

namespace
{

int32 VariableCount() { return viewableVarCount < 0 ? 0 : (viewableVarCount > VIEWVAR_COUNT ? VIEWVAR_COUNT : viewableVarCount); }

// A variable that can be read and written: it points somewhere and has a width of 1, 2 or 4 bytes.
bool32 Readable(const ViewableVariable &variable)
{
    return variable.value && (variable.size == 1 || variable.size == 2 || variable.size == 4);
}

// The variable's bits, zero-extended from its width.
uint32 ReadBits(const ViewableVariable &variable)
{
    uint8 bytes[4] = {};
    memcpy(bytes, variable.value, (size_t)variable.size);
    switch (variable.size) {
        case 1: return bytes[0];
        case 2: {
            uint16 value;
            memcpy(&value, bytes, sizeof(value));
            return value;
        }
        default: {
            uint32 value;
            memcpy(&value, bytes, sizeof(value));
            return value;
        }
    }
}

void WriteBits(const ViewableVariable &variable, uint32 bits)
{
    switch (variable.size) {
        case 1: {
            uint8 value = (uint8)bits;
            memcpy(variable.value, &value, sizeof(value));
            break;
        }
        case 2: {
            uint16 value = (uint16)bits;
            memcpy(variable.value, &value, sizeof(value));
            break;
        }
        default: memcpy(variable.value, &bits, sizeof(bits)); break;
    }
}

// The variable's value as a number of its own kind: signed variables sign-extended from their width,
// every other kind as the unsigned number its bits make.
int64 NumericValue(const ViewableVariable &variable, uint32 bits)
{
    if (variable.type != 2)
        return bits;
    int32 shift = 32 - 8 * variable.size;
    return (int32)(bits << shift) >> shift;
}

} // namespace

void Zelk::DevMenu_VariableText(const ViewableVariable &variable, char *text, int32 *align)
{
    *align = DEVTEXT_CENTRE;
    if (!Readable(variable)) {
        strcpy(text, "--------");
        *align = DEVTEXT_RIGHT;
        return;
    }

    uint32 bits = ReadBits(variable);
    if (variable.type == 0) {
        strcpy(text, bits ? "Y" : "N");
        return;
    }

    const int32 digits = variable.size * 2;
    text[0]            = ' ';
    if (variable.type == 2) {
        uint32 signBit = 1u << (8 * variable.size - 1);
        if (bits & signBit)
            text[0] = '-';
        bits &= ~signBit;
    }
    static const char hexDigits[] = "0123456789ABCDEF";
    for (int32 d = 0; d < digits; ++d) text[1 + d] = hexDigits[(bits >> (4 * (digits - 1 - d))) & 0xF];
    text[1 + digits] = 0;
}

namespace
{

void DrawVariableRow(int32 entry, int32 y, uint32 colour)
{
    const int32 cx = DevMenuCentreX();
    if (entry >= VariableCount()) {
        DrawDevString("Back", cx, y, DEVTEXT_CENTRE, colour);
        return;
    }

    const ViewableVariable &variable = viewableVarList[entry];
    DevMenu_DrawField(variable.name, sizeof(variable.name), cx - 96, y, DEVTEXT_LEFT, colour);
    char text[12];
    int32 align = DEVTEXT_CENTRE;
    DevMenu_VariableText(variable, text, &align);
    // The menu draws over the last game frame, and only its boxes are repainted every frame: a value
    // too wide to be centred inside the body box ends at the box's right margin instead, so no digit
    // is ever left standing beside the box when the value changes.
    int32 x = cx + 96;
    if (align == DEVTEXT_CENTRE && x + 4 * (int32)strlen(text) > cx + DEVMENU_VALUE_RIGHT) {
        x     = cx + DEVMENU_VALUE_RIGHT;
        align = DEVTEXT_RIGHT;
    }
    DrawDevString(text, x, y, align, DEVMENU_VALUE_COLOUR);
}

// Left, then right: a boolean flips its lowest bit; any other kind steps by one while it stays within
// min and max, compared as a number of its own kind.
void EditVariable(const ViewableVariable &variable)
{
    if (!Readable(variable))
        return;
    const bool32 presses[2] = { controller[0].left.press, controller[0].right.press };
    for (int32 d = 0; d < 2; ++d) {
        if (!presses[d])
            continue;
        uint32 bits = ReadBits(variable);
        if (variable.type == 0)
            bits ^= 1;
        else if (d == 0 && NumericValue(variable, bits) > variable.min)
            bits -= 1;
        else if (d == 1 && NumericValue(variable, bits) < variable.max)
            bits += 1;
        WriteBits(variable, bits);
    }
}

} // namespace

void Zelk::DevMenu_DebugOptionsMenu()
{
    const int32 count = VariableCount();

    DevMenu_DrawPage("CONFIGURE DEBUG FLAGS");
    // The variables, then the "Back" row.
    DevMenu_DrawListWindow(count + 1, DrawVariableRow);

    DevMenu_HandleTouchControls(devMenu.selection < count ? 1 : 0);
    DevMenu_MoveSelection(count + 1, true);

    if (devMenu.selection < count)
        EditVariable(viewableVarList[devMenu.selection]);

    if ((DevMenu_ConfirmPressed() && devMenu.selection == count) || DevMenu_BackPressed())
        DevMenu_SetPage(DevMenu_OptionsMenu, OPTIONSROW_BACK);
}
