// Gives an XServer2 a setting directly, without the property dialog or stored content, for tests
// and fuzz targets of the code that only reads the settings.
#pragma once

#include "TableOwned.h"

struct SettingsForTests {
    template <typename T, typename V>
    static void set(TableOwned<T>& setting, V value) {
        setting.store(static_cast<T>(value));
    }
};
