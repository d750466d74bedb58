// The module classes that serve, by name: patchhost knows plug-ins only by class name.
#include "ServingClasses.h"

namespace {

const ServingClass kServingClasses[] = {{"XServer2", "/h", "readInput", "/set?i0=1"}};

}  // namespace

const ServingClass* servingClass(const std::string& className) {
    for (const ServingClass& known : kServingClasses) {
        if (className == known.className) {
            return &known;
        }
    }
    return nullptr;
}
