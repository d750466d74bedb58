// Readiness for a service manager, played by the test's own datagram socket: READY=1 only once
// every started server has reported listening or failing (servers left off and other modules
// not waited for), STOPPING=1 when asked; a NOTIFY_SOCKET that cannot be used is said once.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "HostedPatch.h"
#include "JException.h"
#include "JSocket.h"
#include "JThread.h"
#include "ServiceNotify.h"
#include "TempFolder.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

// The manager's end: a datagram socket bound to a path, NOTIFY_SOCKET naming it while it lives.
class ManagerSocket {
public:
    explicit ManagerSocket(const std::string& path) : fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    }
    ManagerSocket(const ManagerSocket&) = delete;
    ManagerSocket& operator=(const ManagerSocket&) = delete;
    ~ManagerSocket() {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(fd);
    }

    // The next datagram within timeout; nothing when none came.
    std::optional<std::string> next(std::chrono::milliseconds timeout) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) {
            return std::nullopt;
        }
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        return n < 0 ? std::nullopt
                     : std::optional<std::string>(std::string(buffer, static_cast<std::size_t>(n)));
    }

    bool bound = false;

private:
    int fd;
};

// A module of the serving class as patchhost knows it by name: its start input, and a thread
// that listens on its port once, as the real server's does.
class FakeServer : public JAddObj {
public:
    FakeServer() { inputCount = 1; }
    const char* className() const override { return "XServer2"; }
    JObject* clone() const override { return new FakeServer(*this); }
    JString inputTag(int) override { return JString("readInput"); }
    int inputType(int) override { return JIntegerData::id; }
    void engine(int, JLinkObj&) override {}

    // Listens on port on a thread of its own (the listen report comes from there) and waits for it.
    void listenOnce(int port) {
        listenPort = port;
        JThread thread(this);
        thread.start();
        thread.waitFor();
    }
    void run() override {
        try {
            JServerSocket listener(static_cast<unsigned short>(listenPort));
            listener.listen(1);
            listener.close();
        } catch (JException* e) {
            delete e;  // a port that cannot be bound: reported all the same
        }
    }

private:
    int listenPort = 0;
};

JModuleObj* addServer(HostedPatch& hosted, const std::string& name, int startValue) {
    JModuleObj* module = hosted.patch.addModule(name, std::make_unique<FakeServer>());
    if (startValue >= 0) {
        hosted.inputs.send(*module, 0, PortValue(startValue));
    }
    return module;
}

// Two started servers, one that listens and one that cannot; one switched off and one never
// started. READY=1 waits for both started ones, then STOPPING=1 comes when asked.
TEST(ServiceNotify, ReadyOnceEveryStartedServerHasReportedThenStopping) {
    testing_support::TempFolder folder("service-notify");
    ManagerSocket manager((folder.path() / "notify").string());
    ASSERT_TRUE(manager.bound);

    HostedPatch hosted;
    hosted.patch.bindHostThread();
    ServiceNotify notify(hosted, stderr);
    auto* listens = static_cast<FakeServer*>(addServer(hosted, "listens", 1));
    auto* blocked = static_cast<FakeServer*>(addServer(hosted, "blocked", 1));
    addServer(hosted, "off", 0);
    addServer(hosted, "never", -1);
    notify.patchStarted();
    EXPECT_EQ(manager.next(200ms), std::nullopt) << "ready before any server reported";

    listens->listenOnce(testing_support::freePort());
    EXPECT_EQ(manager.next(200ms), std::nullopt) << "ready before the second server reported";

    JServerSocket holder(static_cast<unsigned short>(testing_support::freePort()));
    ASSERT_TRUE(holder.listen(1));
    blocked->listenOnce(holder.localPort());
    EXPECT_EQ(manager.next(5s), std::optional<std::string>("READY=1"));

    notify.stopping();
    EXPECT_EQ(manager.next(5s), std::optional<std::string>("STOPPING=1"));
    EXPECT_EQ(manager.next(100ms), std::nullopt);
}

// A server that reported while the patch was being built counts: the report is not lost.
TEST(ServiceNotify, ReportsBeforeThePatchHasStartedCount) {
    testing_support::TempFolder folder("service-notify");
    ManagerSocket manager((folder.path() / "notify").string());
    HostedPatch hosted;
    hosted.patch.bindHostThread();
    ServiceNotify notify(hosted, stderr);
    auto* server = static_cast<FakeServer*>(addServer(hosted, "server", 1));
    server->listenOnce(testing_support::freePort());
    EXPECT_EQ(manager.next(200ms), std::nullopt);
    notify.patchStarted();
    EXPECT_EQ(manager.next(5s), std::optional<std::string>("READY=1"));
}

TEST(ServiceNotify, ANameThatCannotBeUsedIsSaidOnceAndNothingElseHappens) {
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"relative/socket", "NOTIFY_SOCKET is neither a socket path nor an abstract name: relative/socket"},
        {"/nonexistent/socket", "cannot reach NOTIFY_SOCKET /nonexistent/socket: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("NOTIFY_SOCKET", c.name, 1);
        std::FILE* errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        {
            HostedPatch hosted;
            ServiceNotify notify(hosted, errors);
            notify.patchStarted();
            notify.stopping();
        }
        ::unsetenv("NOTIFY_SOCKET");
        std::rewind(errors);
        char line[512] = {};
        ASSERT_NE(std::fgets(line, sizeof line, errors), nullptr);
        EXPECT_EQ(std::string(line), std::string("patchhost: ") + c.says + "\n");
        EXPECT_EQ(std::fgets(line, sizeof line, errors), nullptr) << "a second line: " << line;
        std::fclose(errors);
    }
}

}  // namespace
