// What bringing the 1 MiB page up to date costs in this process, beside the least any render
// of it must do: copy its bytes and format its numbers.
#pragma once

namespace server_bench {

// Medians, in microseconds, of each figure over the rounds.
struct RenderCosts {
    double limit = 0;          // the copy-and-format limit: the page's bytes copied, and the
                               // integer of each of its references formatted with to_chars
    double cyclingChange = 0;  // integer 0 changed in the bench's page (one reference in 30)
    double everyChange = 0;    // integer 0 changed where every reference shows it
    double everyLength = 0;    // the same, its text one character longer or shorter
    double whole = 0;          // the page where every reference shows integer 0, rendered whole
};

RenderCosts measureRenderCosts(int rounds);

}  // namespace server_bench
