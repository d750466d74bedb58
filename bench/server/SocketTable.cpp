// TIME_WAIT sockets from /proc/net/tcp and /proc/net/tcp6.
#include "SocketTable.h"

#include <fstream>
#include <sstream>
#include <string>

namespace server_bench {

// Scans both kernel tables row by row and counts the rows whose state and local port match. A
// table that cannot be opened adds nothing.
int timeWaitCount(int port) {
    constexpr const char* kTimeWait = "06";
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // The port is the hexadecimal text after the last colon: 0100007F:1F90 is port 8080.
            const auto colon = local.rfind(':');
            if (colon != std::string::npos && state == kTimeWait &&
                std::stoi(local.substr(colon + 1), nullptr, 16) == port) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace server_bench
