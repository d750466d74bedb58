// Module sizes from their port layouts, and the column layout of modules without a place.
#include "PatchLayout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kColumnGap = 200;  // room for the links and both ends' port labels between columns
// Room for a module's name and a row of tags between modules of one column, and for the wires
// that pass between them (the picture keeps wires that far from modules).
constexpr int kRowGap = 72;

// The length a side must have so that a place of `place` pixels on a side of `side` pixels
// grows to kMinPortPitch, at most kMaxModuleSide (a tiny place must not overflow the int).
int neededLength(double place, int side) {
    if (place <= 0 || side <= 0) {
        return side;
    }
    if (place >= kMinPortPitch) {
        return side;
    }
    return static_cast<int>(
        std::min(std::ceil(side * kMinPortPitch / place), static_cast<double>(kMaxModuleSide)));
}

JRect unite(const JRect& a, const JRect& b) {
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width),
              bottom = std::max(a.y + a.height, b.y + b.height);
    return JRect(left, top, right - left, bottom - top);
}

JRect roundedOut(const JFRect& r, const JRect& box) {
    const int left = static_cast<int>(std::floor(box.x + r.x)),
              top = static_cast<int>(std::floor(box.y + r.y));
    const int right = static_cast<int>(std::ceil(box.x + r.x + r.width));
    const int bottom = static_cast<int>(std::ceil(box.y + r.y + r.height));
    return JRect(left, top, right - left, bottom - top);
}

}  // namespace

JRect footprintOf(JModuleObj& module) {
    const JRect box = module.getIExtent(0, 0, 1.0);
    JRect footprint = box;
    for (int n = 0; n < module.inputCount; ++n) {
        footprint = unite(footprint, roundedOut(module.inputArea(n), box));
    }
    for (int n = 0; n < module.outputCount; ++n) {
        footprint = unite(footprint, roundedOut(module.outputArea(n), box));
    }
    return footprint;
}

void fitModuleSize(JModuleObj& module) {
    int width = std::max(module.bounds.width, kMinModuleWidth);
    int height = module.bounds.height;
    module.bounds.width = width;
    int neededWidth = width;
    int neededHeight = height;
    auto measure = [&](int face, const JFRect& area) {
        if (face == kLeftSide || face == kRightSide) {
            neededHeight = std::max(neededHeight, neededLength(area.height, height));
        } else {
            neededWidth = std::max(neededWidth, neededLength(area.width, width));
        }
    };
    for (int n = 0; n < module.inputCount; ++n) {
        measure(module.inputFace(n), module.inputArea(n));
    }
    for (int n = 0; n < module.outputCount; ++n) {
        measure(module.outputFace(n), module.outputArea(n));
    }
    module.bounds.width = std::min(neededWidth, kMaxModuleSide);
    module.bounds.height = std::min(neededHeight, kMaxModuleSide);
}

namespace {

// Longest chain of links ending at each module, in one pass over modules and links: modules
// are taken once every module that feeds them has been (Kahn's order). A module on a loop of
// links never gets there; the first one left, in the patch's order, is then taken with what
// its finished feeders give, which breaks the loop there.
std::unordered_map<const JModuleObj*, int> linkDepths(const std::vector<JModuleObj*>& all,
                                                      const std::vector<JLinkObj*>& links) {
    std::unordered_map<const JModuleObj*, int> depth;
    std::unordered_map<const JModuleObj*, int> waitingFor;  // feeding links not yet taken
    std::unordered_map<const JModuleObj*, std::vector<const JModuleObj*>> fed;
    for (JModuleObj* module : all) {
        depth[module] = 0;
        waitingFor[module] = 0;
    }
    for (JLinkObj* link : links) {
        if (link->from() != link->to()) {
            fed[link->from()].push_back(link->to());
            ++waitingFor[link->to()];
        }
    }
    std::unordered_set<const JModuleObj*> taken;
    std::vector<const JModuleObj*> ready;
    const auto take = [&](const JModuleObj* module) {
        ready.push_back(module);
        while (!ready.empty()) {
            const JModuleObj* next = ready.back();
            ready.pop_back();
            if (!taken.insert(next).second) {
                continue;
            }
            for (const JModuleObj* to : fed[next]) {
                depth[to] = std::max(depth[to], depth[next] + 1);
                if (--waitingFor[to] == 0) {
                    ready.push_back(to);
                }
            }
        }
    };
    for (JModuleObj* module : all) {
        if (waitingFor[module] == 0) {
            take(module);
        }
    }
    for (JModuleObj* module : all) {
        if (!taken.count(module)) {
            take(module);
        }
    }
    return depth;
}

// The height at which a module sits level with the ports that feed it from earlier columns
// (0 when none does): the mean of what each such link asks for.
double levelWithFeeders(JModuleObj& module, int column, const std::vector<JLinkObj*>& feeding,
                        const std::unordered_map<const JModuleObj*, int>& depth) {
    double sum = 0;
    int count = 0;
    for (JLinkObj* link : feeding) {
        if (depth.at(link->from()) >= column) {
            continue;
        }
        sum += link->from()->bounds.y + link->from()->outputPoint(link->output(), *link).y -
               module.inputPoint(link->input(), *link).y;
        ++count;
    }
    return count ? sum / count : 0;
}

}  // namespace

void placeModules(JPatch& patch, const std::vector<JModuleObj*>& unplaced) {
    if (unplaced.empty()) {
        return;
    }
    const std::vector<JModuleObj*> all = patch.modules();
    const std::vector<JLinkObj*> links = patch.links();
    const std::unordered_map<const JModuleObj*, int> depth = linkDepths(all, links);
    const std::unordered_set<const JModuleObj*> toPlace(unplaced.begin(), unplaced.end());
    std::unordered_map<const JModuleObj*, std::vector<JLinkObj*>> feeding;
    for (JLinkObj* link : links) {
        feeding[link->to()].push_back(link);
    }

    // Right of every module that has a place already.
    int left = 0;
    for (JModuleObj* module : all) {
        if (!toPlace.count(module)) {
            left = std::max(left, module->bounds.x + module->bounds.width + kColumnGap);
        }
    }

    std::map<int, std::vector<JModuleObj*>> columns;
    for (JModuleObj* module : unplaced) {
        columns[depth.at(module)].push_back(module);
    }
    for (auto& [column, members] : columns) {
        // Columns are placed left to right, so every module that feeds this one from an
        // earlier column has its place.
        std::unordered_map<const JModuleObj*, double> wanted;
        for (JModuleObj* module : members) {
            wanted[module] = levelWithFeeders(*module, column, feeding[module], depth);
        }
        std::stable_sort(members.begin(), members.end(),
                         [&](JModuleObj* a, JModuleObj* b) { return wanted[a] < wanted[b]; });
        int top = 0;
        int widest = 0;
        for (JModuleObj* module : members) {
            module->bounds.x = left;
            module->bounds.y = std::max(top, static_cast<int>(wanted[module]));
            top = module->bounds.y + module->bounds.height + kRowGap;
            widest = std::max(widest, module->bounds.width);
        }
        left += widest + kColumnGap;
    }
}
