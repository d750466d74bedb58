// JModuleObj's defaults: properties, ports on the left and right sides, and the calls that
// hand announcements and repaints to the patch.
#include "JModuleObj.h"

#include <atomic>
#include <string>

#include "JPatch.h"

// Large enough for a module's corner square to be seen in a picture of the whole patch.
int JModuleObj::depth2 = 8;

namespace {
// The range offered for the place on the canvas.
constexpr int kCanvasLimit = 100000;

// owner is read by module threads (broadcast, repaint) while the host's thread sets it.
JPatch* loadOwner(JPatch*& owner) { return std::atomic_ref<JPatch*>(owner).load(std::memory_order_acquire); }
}  // namespace

JModuleObj::JModuleObj(const JModuleObj& other)
    : JViewObj(other), inputCount(other.inputCount), outputCount(other.outputCount) {}

// Patch membership and links stay with the object assigned to.
JModuleObj& JModuleObj::operator=(const JModuleObj& other) {
    if (this != &other) {
        JViewObj::operator=(other);
        inputCount = other.inputCount;
        outputCount = other.outputCount;
    }
    return *this;
}

JModuleObj::~JModuleObj() = default;

JArray JModuleObj::getProperties() {
    JArray list;
    list.append(JIntegerProperty("x", bounds.x, -kCanvasLimit, kCanvasLimit));
    list.append(JIntegerProperty("y", bounds.y, -kCanvasLimit, kCanvasLimit));
    return list;
}

bool JModuleObj::updateProperty(JProperty& property) {
    JString name = property.getName();
    if (name == "x") {
        bounds.x = property.intValue();
        return true;
    }
    if (name == "y") {
        bounds.y = property.intValue();
        return true;
    }
    return false;
}

JString JModuleObj::inputTag(int n) {
    return n >= 0 && n < inputCount ? JString("in" + std::to_string(n)) : JString();
}

JString JModuleObj::outputTag(int n) {
    return n >= 0 && n < outputCount ? JString("out" + std::to_string(n)) : JString();
}

int JModuleObj::inputType(int n) { return n >= 0 && n < inputCount ? JIntegerData::id : 0; }
int JModuleObj::outputType(int n) { return n >= 0 && n < outputCount ? JIntegerData::id : 0; }

void JModuleObj::draw(JGraphics, int, int, int, int) {}
void JModuleObj::access(int, JLinkObj&, const JDataType&) {}

bool JModuleObj::inputAllowed(int n) { return n >= 0 && n < inputCount; }

JFRect JModuleObj::inputArea(int n) { return leftArea(n, 0, inputCount, 0, 1, depth2); }
JFRect JModuleObj::outputArea(int n) { return rightArea(n, 0, outputCount, 0, 1, depth2); }
int JModuleObj::inputFace(int) { return kLeftSide; }
int JModuleObj::outputFace(int) { return kRightSide; }
JFPoint JModuleObj::inputPoint(int n, JLinkObj& link) { return leftPoint(n, link, 0, inputCount, 0, 1); }
JFPoint JModuleObj::outputPoint(int n, JLinkObj& link) { return rightPoint(n, link, 0, outputCount, 0, 1); }

void JModuleObj::engine(int, JLinkObj&) {}

void JModuleObj::broadcast(int n) {
    if (n < 0 || n >= outputCount) {
        return;
    }
    if (JPatch* patch = loadOwner(owner)) {
        patch->announce(*this, n);
    }
}

void JModuleObj::repaint() {
    if (JPatch* patch = loadOwner(owner)) {
        patch->requestRepaint(*this);
    }
}

void JModuleObj::releaseAnnouncements() {
    if (JPatch* patch = loadOwner(owner)) {
        patch->releaseAnnouncements(*this);
    }
}

void JModuleObj::resumeAnnouncements() {
    if (JPatch* patch = loadOwner(owner)) {
        patch->resumeAnnouncements(*this);
    }
}

JFocusSet& JModuleObj::inputSet(int n) {
    if (n >= 0 && n < inputCount && static_cast<size_t>(n) < inputLinks.size()) {
        return inputLinks[static_cast<size_t>(n)];
    }
    noLinks.links.clear();
    return noLinks;
}

void JModuleObj::drawText(JGraphics g, JString text, JRect box) { g.drawText(text.str(), box); }
