#pragma once
// A test fixture for the user services that go through user storage: a fresh local storage over a
// fresh user folder (the previous storage comes back afterwards), main-loop passes, and the statuses
// the callbacks received.

#include "User/UserCore.hpp"
#include "core/Types.hpp"
#include "support/UserFolderTest.hpp"

#include "User/Dummy/DummyStorage.hpp"
#include "dev/ModAPI.hpp"

#include <vector>

namespace ZelkTest
{

class LocalStorageTest : public UserFolderTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        saved.Save(SKU::userStorage);
        storage                    = new SKU::DummyUserStorage();
        SKU::userStorage           = storage;
        Zelk::customUserFileDir[0] = 0;
        reports.clear();
    }
    void TearDown() override
    {
        delete storage;
        Zelk::customUserFileDir[0] = 0;
        UserFolderTest::TearDown();
    }

    // The user core's part of each main-loop pass, for storage.
    void Passes(int32 count)
    {
        for (int32 p = 0; p < count; ++p) storage->FrameInit();
    }

    // A callback that records the statuses in the order they came.
    static void Report(int32 status) { reports.push_back(status); }
    static inline std::vector<int32> reports;

    SKU::DummyUserStorage *storage = nullptr;
};

} // namespace ZelkTest
