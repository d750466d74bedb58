// Registers JLineTapObj with the host when the plug-in is loaded.
#include "JLineTapObj.h"

namespace {

char* registerClass() {
    JLineTapObj prototype;
    return prototype.Register();
}

// Kept for as long as the library stays loaded; never read.
char* registeredName = registerClass();

}  // namespace
