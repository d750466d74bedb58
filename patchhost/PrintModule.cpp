// The built-in "print" module, written against the same framework as the plug-ins.
#include "PrintModule.h"

#include <cstdio>
#include <string>

#include "ControlEscaping.h"
#include "JPatch.h"
#include "JRegistry.h"
#include "OutputLines.h"
#include "PortAccess.h"
#include "PortValue.h"

namespace {
constexpr int kInputs = 3;
const char* const kTags[kInputs] = {"int", "real", "string"};
}  // namespace

PrintModule::PrintModule() { inputCount = kInputs; }

JString PrintModule::inputTag(int n) { return JString(n >= 0 && n < kInputs ? kTags[n] : ""); }

int PrintModule::inputType(int n) {
    const JValueKind kind = n == 0 ? JValueKind::integer : n == 1 ? JValueKind::real : JValueKind::string;
    return typeCodeOf(kind);
}

int PrintModule::inputFace(int) { return kLeftSide; }

JFRect PrintModule::inputArea(int n) { return leftArea(n, 0, kInputs, 0.2, 0.6, port_places::kAreaWidth); }

JFPoint PrintModule::inputPoint(int n, JLinkObj& link) { return leftPoint(n, link, 0, kInputs, 0.2, 0.6); }

void PrintModule::draw(JGraphics g, int x, int y, int w, int h) {
    drawText(g, JString("print"), JRect(x, y, w, h));
}

void PrintModule::engine(int n, JLinkObj& link) {
    if (n < 0 || n >= kInputs) {
        return;
    }
    const PortValue value = receiveValue(link, inputType(n));
    // A value may come from a network client: its control characters are escaped, so that
    // none reaches the terminal as an escape sequence.
    std::string line = (patch() ? patch()->nameOf(this) : std::string("print")) + " " + kTags[n] + " " +
                       control_escaping::escapeControls(formatValue(value)) + "\n";
    output_lines::write(stdout, line);
}

void registerBuiltinModules() {
    JRegistry& registry = JRegistry::instance();
    if (!registry.contains("print")) {
        registry.add(PrintModule());
    }
}
