// A setting of XServer2: everyone reads it, and the compiler lets only the settings table
// (Settings.cpp) write it, so the property list, the stored content and the copy all change a
// setting in one place, and a setting that has a row is never left out of one of them.
#pragma once

#include <atomic>

namespace settings {
class Writer;
}
// Tests and fuzz targets that give a module a setting directly.
struct SettingsForTests;

// A single value, read and written whole: the server thread reads debug and
// disableBrowserCaching while the host's thread may change them.
template <typename T>
class TableOwned {
public:
    TableOwned() = default;
    TableOwned(const TableOwned&) = delete;
    TableOwned& operator=(const TableOwned&) = delete;

    T load() const { return value.load(std::memory_order_relaxed); }
    operator T() const { return load(); }  // NOLINT(google-explicit-constructor): reads as the value

private:
    friend class settings::Writer;
    friend struct SettingsForTests;
    void store(T newValue) { value.store(newValue, std::memory_order_relaxed); }

    std::atomic<T> value{};
};
