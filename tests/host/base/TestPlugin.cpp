// A plug-in with one module class, "HostTestPlugin", that says on the debug output when its
// instances and the library itself go, so the loader's unload order can be seen.
#include "JComponent.h"
#include "JModuleObj.h"

namespace {

class HostTestPlugin : public JAddObj {
public:
    HostTestPlugin() {
        inputCount = 1;
        outputCount = 1;
    }
    HostTestPlugin(const HostTestPlugin&) = default;
    ~HostTestPlugin() override { JComponent::debug(JString("plugin: object destroyed")); }
    const char* className() const override { return "HostTestPlugin"; }
    JObject* clone() const override { return new HostTestPlugin(*this); }
};

struct UnloadNotice {
    ~UnloadNotice() { JComponent::debug(JString("plugin: library unloaded")); }
} unloadNotice;

char* registerClass() {
    HostTestPlugin prototype;
    return prototype.Register();
}

char* registeredName = registerClass();

}  // namespace
