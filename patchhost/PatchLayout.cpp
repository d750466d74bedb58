// Module sizes from their port layouts, and the column layout of modules without a place.
#include "PatchLayout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int kColumnGap = 200;  // room for the links and both ends' port labels between columns
constexpr int kRowGap = 40;      // room for a module's name above it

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

}  // namespace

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

void placeModules(JPatch& patch, const std::vector<JModuleObj*>& unplaced) {
    if (unplaced.empty()) {
        return;
    }
    const std::vector<JModuleObj*> all = patch.modules();

    // Longest chain of links ending at each module; a cycle stops growing after as many
    // rounds as there are modules.
    std::map<const JModuleObj*, int> depth;
    for (JModuleObj* module : all) {
        depth[module] = 0;
    }
    const std::vector<JLinkObj*> links = patch.links();
    for (size_t round = 0; round < all.size(); ++round) {
        bool changed = false;
        for (JLinkObj* link : links) {
            if (link->from() == link->to()) {
                continue;
            }
            int wanted = depth[link->from()] + 1;
            if (wanted > depth[link->to()] && wanted < static_cast<int>(all.size())) {
                depth[link->to()] = wanted;
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
    }

    int left = 0;
    bool anyPlaced = false;
    for (JModuleObj* module : all) {
        if (std::find(unplaced.begin(), unplaced.end(), module) != unplaced.end()) {
            continue;
        }
        left = std::max(left, module->bounds.x + module->bounds.width + kColumnGap);
        anyPlaced = true;
    }
    if (!anyPlaced) {
        left = 0;
    }

    std::map<int, std::vector<JModuleObj*>> columns;
    for (JModuleObj* module : unplaced) {
        columns[depth[module]].push_back(module);
    }
    for (auto& [column, members] : columns) {
        // Columns are placed left to right, so every module that feeds this one from an
        // earlier column has its place: put each module level with the ports that feed it.
        std::map<const JModuleObj*, double> wanted;
        for (JModuleObj* module : members) {
            double sum = 0;
            int count = 0;
            for (JLinkObj* link : links) {
                if (link->to() != module || depth[link->from()] >= column) {
                    continue;
                }
                sum += link->from()->bounds.y + link->from()->outputPoint(link->output(), *link).y -
                       module->inputPoint(link->input(), *link).y;
                ++count;
            }
            wanted[module] = count ? sum / count : 0;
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
