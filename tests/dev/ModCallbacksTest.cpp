// State hooks: the skip value, the two halves, and hooks registered while a walk runs.
#include "ModTestFixture.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "scene/ModEvents.hpp"

namespace ZelkTest
{

namespace
{

std::vector<std::string> events;
std::vector<bool32> results; // what the priority hooks return, in call order
size_t nextResult = 0;

void StateA() { events.push_back("A"); }
void StateB() { events.push_back("B"); }
bool32 PriorityHook(bool32 skip)
{
    events.push_back("pri(" + std::to_string(skip) + ")");
    return nextResult < results.size() ? results[nextResult++] : 0;
}
bool32 AfterHook(bool32 skip)
{
    events.push_back("after(" + std::to_string(skip) + ")");
    return 0x55; // ignored
}
bool32 LateHook(bool32 skip)
{
    events.push_back("late");
    return 0;
}
// Registers another priority hook on the same state, and enough hooks to move the list's storage.
bool32 RegisteringHook(bool32 skip)
{
    events.push_back("registering");
    RegisterStateHook(StateA, LateHook, true);
    for (int32 i = 0; i < 64; ++i) RegisterStateHook(StateB, nullptr, false);
    return 0;
}

} // namespace

struct StateHookTest : ModFixture {
    void SetUp() override
    {
        ModFixture::SetUp();
        events.clear();
        results.clear();
        nextResult = 0;
    }
};

TEST_F(StateHookTest, PriorityHooksCombineTheirSkipValuesBitwise)
{
    struct Case {
        std::vector<bool32> returns; // one priority hook per value
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { {}, { "A", "after(0)" } },
        { { 0, 1 }, { "pri(0)", "pri(0)", "after(1)" } },
        { { 2, 4 }, { "pri(0)", "pri(2)", "after(6)" } },
        { { 0, 0 }, { "pri(0)", "pri(0)", "A", "after(0)" } },
    };
    for (const Case &c : cases) {
        stateHookList.clear();
        events.clear();
        results = c.returns;
        nextResult = 0;
        // A hook of another state, and a null hook, never run.
        RegisterStateHook(StateB, PriorityHook, true);
        RegisterStateHook(StateA, nullptr, true);
        for (size_t h = 0; h < c.returns.size(); ++h) RegisterStateHook(StateA, PriorityHook, true);
        RegisterStateHook(StateA, AfterHook, false);
        StateMachineRun(StateA);
        EXPECT_EQ(events, c.expected) << c.returns.size();

        // The two halves, used as a caller that runs the state itself.
        events.clear();
        nextResult = 0;
        bool32 skip = HandleRunState_HighPriority(StateA);
        if (!skip)
            StateA();
        HandleRunState_LowPriority(StateA, skip);
        EXPECT_EQ(events, c.expected);
    }

    // A pair registered twice runs twice; a null state is neither registered nor run.
    stateHookList.clear();
    events.clear();
    RegisterStateHook(StateA, AfterHook, false);
    RegisterStateHook(StateA, AfterHook, false);
    RegisterStateHook(nullptr, AfterHook, false);
    EXPECT_EQ(stateHookList.size(), 2u);
    StateMachineRun(nullptr);
    EXPECT_EQ(HandleRunState_HighPriority(StateB), 0u);
    StateMachineRun(StateA);
    EXPECT_EQ(events, (std::vector<std::string>{ "A", "after(0)", "after(0)" }));
}

TEST_F(StateHookTest, AHookRegisteredDuringAWalkIsVisitedInIt)
{
    RegisterStateHook(StateA, RegisteringHook, true);
    StateMachineRun(StateA);
    EXPECT_EQ(events, (std::vector<std::string>{ "registering", "late", "A" }));
}

TEST_F(StateHookTest, ACallbackThatMovesItsListIsNotReadFromTheOldStorage)
{
    // The first callback adds enough callbacks to move the list; none of them runs in this run.
    static int32 added = 0;
    added = 0;
    AddModCallback_STD(MODEVENT_UPDATE, [](void *) {
        for (int32 i = 0; i < 64; ++i) AddModCallback_STD(MODEVENT_UPDATE, [](void *) { ++added; });
    });
    AddModCallback_STD(MODEVENT_UPDATE, [](void *data) { events.push_back("second:" + std::to_string((intptr_t)data)); });
    RunModCallbacks(MODEVENT_UPDATE, (void *)(intptr_t)3);
    EXPECT_EQ(events, (std::vector<std::string>{ "second:3" }));
    EXPECT_EQ(added, 0);
    modCallbackList[MODEVENT_UPDATE].erase(modCallbackList[MODEVENT_UPDATE].begin());
    RunModCallbacks(MODEVENT_UPDATE, nullptr);
    EXPECT_EQ(added, 64);
}

} // namespace ZelkTest
