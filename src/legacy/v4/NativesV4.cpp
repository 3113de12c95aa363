// The v4 native-function table and its registration. The functions themselves are stand-ins: each
// logs once that it was called and does nothing else (results stay as they were).

#include "Zelk.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

Legacy::v4::NativeFunction Legacy::v4::nativeFunction[LEGACY_NATIVEFUNCTION_COUNT];
int32 Legacy::v4::nativeFunctionCount = 0;

// The flag belongs to the calling function, so each native logs once by itself.
static void LogNativeStandIn(const char *name, bool *logged)
{
    if (*logged)
        return;
    *logged = true;
    PrintLog(PRINT_NORMAL, "[Zelkv4] Native function %s does nothing in this build", name);
}

// The list is expanded twice, here into function bodies and below into table rows, so one entry in
// it gives both.
#define LEGACY_NATIVE(name, function)                                                                                \
    void Legacy::v4::function(int32 *param1, int32 *param2, int32 *param3, int32 *param4, const char *text)          \
    {                                                                                                                \
        static bool logged = false;                                                                                  \
        LogNativeStandIn(name, &logged);                                                                             \
    }
#include "legacy/v4/NativesV4.inc"

namespace
{

struct NativeRegistration {
    const char *name;
    Legacy::v4::NativeFunction function;
};

// The order of the list decides each function's index.
const NativeRegistration nativeRegistrations[] = {
#define LEGACY_NATIVE(name, function) { name, Legacy::v4::function },
#include "legacy/v4/NativesV4.inc"
};

} // namespace

void Legacy::v4::RegisterNativeFunctions()
{
    // Slots past the count stay null, and a repeated call starts afresh.
    memset(nativeFunction, 0, sizeof(nativeFunction));
    nativeFunctionCount = 0;
    for (const NativeRegistration &native : nativeRegistrations) {
        // Functions beyond the table's size are dropped without a message.
        if (nativeFunctionCount >= LEGACY_NATIVEFUNCTION_COUNT)
            break;
        // The global variable named after the function receives its slot number, so this must come
        // before the count goes up: the first function gets 0.
        SetGlobalVariableByName(native.name, nativeFunctionCount);
        nativeFunction[nativeFunctionCount++] = native.function;
    }
}
