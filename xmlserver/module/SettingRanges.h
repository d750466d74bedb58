// The ranges of XServer2's settings: the property dialog offers them, and a stored layout or
// interval outside them is not trusted when it is read back.
#pragma once

#include "XServer2.h"

namespace setting_ranges {

constexpr int kLowestPort = 80;
constexpr int kHighestPort = 10000;
constexpr int kFewestOutputValues = 1;
constexpr int kMostOutputValues = XServer2::kValueCount;
constexpr int kShortestRefreshInterval = 0;
constexpr int kLongestRefreshInterval = 30000;

}  // namespace setting_ranges
