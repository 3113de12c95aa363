#pragma once
// Engine globals a test changes, copied when saved and put back when the record goes (or on Restore):
// records, counts, pointers and fixed arrays of any rank alike.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace ZelkTest
{

class SavedGlobals
{
public:
    SavedGlobals() = default;
    template <typename... T>
    explicit SavedGlobals(T &...globals)
    {
        Save(globals...);
    }
    ~SavedGlobals() { Restore(); }
    SavedGlobals(const SavedGlobals &)            = delete;
    SavedGlobals &operator=(const SavedGlobals &) = delete;

    // Copies each global as it is now; the copies live on the heap, so a table of any size fits.
    template <typename... T>
    void Save(T &...globals)
    {
        (SaveOne(globals), ...);
    }

    // Copies `count` entries from `first`: a table the engine reaches through a pointer.
    template <typename T>
    void SaveArray(T *first, size_t count)
    {
        std::shared_ptr<std::vector<T>> copy = std::make_shared<std::vector<T>>(first, first + count);
        restores.push_back([first, copy] { std::copy(copy->begin(), copy->end(), first); });
    }

    // Puts every saved global back, the last saved first, and forgets them: a later Restore (or the
    // record's end) changes nothing.
    void Restore()
    {
        while (!restores.empty()) {
            restores.back()();
            restores.pop_back();
        }
    }

private:
    template <typename T>
    static void Copy(T &to, const T &from)
    {
        if constexpr (std::is_array_v<T>) {
            for (size_t i = 0; i < std::extent_v<T>; ++i) Copy(to[i], from[i]);
        }
        else {
            to = from;
        }
    }

    template <typename T>
    void SaveOne(T &global)
    {
        struct Copied {
            T value;
        };
        std::shared_ptr<Copied> copy = std::make_shared<Copied>();
        Copy(copy->value, global);
        restores.push_back([&global, copy] { Copy(global, copy->value); });
    }

    std::vector<std::function<void()>> restores;
};

} // namespace ZelkTest
