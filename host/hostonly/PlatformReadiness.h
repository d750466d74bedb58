// One descriptor that is readable while any of the descriptors it watches is readable.
#pragma once

namespace platform {

class ReadinessSet {
public:
    // Close-on-exec. descriptor() is -1 when the system refuses one.
    ReadinessSet();
    ReadinessSet(const ReadinessSet&) = delete;
    ReadinessSet& operator=(const ReadinessSet&) = delete;
    ~ReadinessSet();

    int descriptor() const { return fd; }
    // Watches watched for input; false when the system refuses. watched must stay open while
    // the set lives.
    bool watch(int watched);

private:
    int fd;
};

}  // namespace platform
