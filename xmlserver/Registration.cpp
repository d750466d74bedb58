// Registers XServer2 with the host when the plug-in is loaded.
#include "XServer2.h"

namespace {

char* registerClass() {
    XServer2 prototype;
    return prototype.Register();
}

// Kept for as long as the library stays loaded; never read.
char* registeredName = registerClass();

}  // namespace
