// How long patchhost takes to start: from its exec to the first /h that the example's kind of
// patch serves (a line reader handing the template to a server), and a whole run of
// patchhost --version.
#pragma once

#include <string>
#include <vector>

#include "PeerServers.h"

namespace server_bench {

struct StartUpTimes {
    std::vector<double> firstPageUs;
    std::vector<double> versionUs;
};

// rounds of each, the programs taking turns within each round; one StartUpTimes per program.
std::vector<StartUpTimes> measureStartUp(const std::vector<std::string>& patchhosts, const PeerSetup& setup,
                                         int rounds);

}  // namespace server_bench
