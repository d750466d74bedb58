// A plug-in with one module class, "HostVersioned", whose info names the SDK it claims to be
// built against: the host's own (VERSIONED_KIND_current), a later minor version, another major
// version, or no info at all (VERSIONED_KIND_none).
#include "JModuleInfo.h"
#include "JModuleObj.h"

namespace {

class HostVersioned : public JAddObj {
public:
    const char* className() const override { return "HostVersioned"; }
    JObject* clone() const override { return new HostVersioned(*this); }
};

char* registerClass() {
    HostVersioned prototype;
    return prototype.Register();
}

char* registeredName = registerClass();

}  // namespace

#if defined(VERSIONED_KIND_current)
extern "C" PATCHHOST_EXPORT const JModuleInfo patchhost_module_info = {PATCHHOST_VERSION_MAJOR,
                                                                       PATCHHOST_VERSION_MINOR, "3.1"};
#elif defined(VERSIONED_KIND_later_minor)
extern "C" PATCHHOST_EXPORT const JModuleInfo patchhost_module_info = {PATCHHOST_VERSION_MAJOR,
                                                                       PATCHHOST_VERSION_MINOR + 1, "3.1"};
#elif defined(VERSIONED_KIND_other_major)
extern "C" PATCHHOST_EXPORT const JModuleInfo patchhost_module_info = {PATCHHOST_VERSION_MAJOR + 1, 0, "3.1"};
#endif
