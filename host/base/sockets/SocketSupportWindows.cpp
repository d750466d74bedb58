// The Windows side of the sockets: Winsock's start and clean-up for the host's life, error
// texts, bound listeners, and waits that a close from another thread ends.
#include "SocketSupportWindows.h"

#include <ws2tcpip.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace winsock {

namespace {

// Winsock is started when the host library is loaded, before any socket can be made, and
// cleaned up when it is unloaded, after the last of them.
struct Session {
    Session() {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Session() {
        if (started) {
            WSACleanup();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool started = false;
};
const Session session;

struct Wake {
    HANDLE event = nullptr;
    int waiters = 0;  // threads in waitFor on the socket
};
std::mutex& wakesLock() {
    static std::mutex lock;
    return lock;
}
std::condition_variable& waitersLeft() {
    static std::condition_variable left;
    return left;
}
std::unordered_map<int, Wake>& wakes() {
    static std::unordered_map<int, Wake> events;
    return events;
}

int waitOn(SOCKET s, HANDLE wakeUp, long events, int timeoutMs);

}  // namespace

std::string reason(int error) {
    // The words Linux uses for the errors a listener meets, so that a message reads the same on
    // both; the system's own text for the others.
    static const struct {
        int error;
        const char* text;
    } known[] = {
        {WSAEADDRINUSE, "Address already in use"},
        {WSAEADDRNOTAVAIL, "Cannot assign requested address"},
        {WSAEACCES, "Permission denied"},
        {WSAEAFNOSUPPORT, "Address family not supported by protocol"},
        {WSAEMFILE, "Too many open files"},
        {WSAENOBUFS, "No buffer space available"},
        {WSAEINVAL, "Invalid argument"},
        {WSANOTINITIALISED, "Winsock is not started"},
    };
    for (const auto& k : known) {
        if (k.error == error) {
            return std::string(k.text) + " (WSAGetLastError " + std::to_string(error) + ")";
        }
    }
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text),
        0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "error";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    return message + " (WSAGetLastError " + std::to_string(error) + ")";
}

bool prepare(SOCKET s) {
    u_long nonBlocking = 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0 &&
           SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0) != 0;
}

int makeBoundSocket(const std::string& address, unsigned short port, std::string& failedCall, int& error) {
    sockaddr_storage storage{};
    int length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        failedCall = "inet_pton(" + address + ")";
        error = WSAEINVAL;
        return -1;
    }
    SOCKET s = ::socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        failedCall = "socket";
        error = WSAGetLastError();
        return -1;
    }
    const auto give_up = [&](const std::string& call) {
        error = WSAGetLastError();
        failedCall = call;
        closesocket(s);
        return -1;
    };
    if (!fitsInt(s)) {
        closesocket(s);
        failedCall = "socket";
        error = WSAEMFILE;
        return -1;
    }
    // Windows lets a socket with SO_REUSEADDR take a port that another one is bound to; with
    // SO_EXCLUSIVEADDRUSE nobody can while this one has it, so two servers on one port fail as
    // they do elsewhere.
    BOOL on = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
        return give_up("setsockopt(SO_EXCLUSIVEADDRUSE)");
    }
    // As on Linux, "::" serves IPv4 clients too: Windows makes IPv6 sockets IPv6-only.
    DWORD v6only = 0;
    if (storage.ss_family == AF_INET6 &&
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6only), sizeof v6only) !=
            0) {
        return give_up("setsockopt(IPV6_V6ONLY)");
    }
    if (!prepare(s)) {
        return give_up("ioctlsocket(FIONBIO)");
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        return give_up("bind(" + address + ")");
    }
    addWake(toInt(s));
    return toInt(s);
}

void addWake(int handle) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::lock_guard<std::mutex> guard(wakesLock());
    auto [it, added] = wakes().emplace(handle, Wake{event, 0});
    if (!added) {
        // A number freed without forget(): the old event is of no use any more.
        if (it->second.event != nullptr) {
            CloseHandle(it->second.event);
        }
        it->second = Wake{event, 0};
    }
}

void wake(int handle) {
    std::lock_guard<std::mutex> guard(wakesLock());
    auto it = wakes().find(handle);
    if (it != wakes().end() && it->second.event != nullptr) {
        SetEvent(it->second.event);
    }
}

bool woken(int handle) {
    std::lock_guard<std::mutex> guard(wakesLock());
    auto it = wakes().find(handle);
    return it != wakes().end() && it->second.event != nullptr &&
           WaitForSingleObject(it->second.event, 0) == WAIT_OBJECT_0;
}

HANDLE wakeEvent(int handle) {
    std::lock_guard<std::mutex> guard(wakesLock());
    auto it = wakes().find(handle);
    return it != wakes().end() ? it->second.event : nullptr;
}

bool waitersGone(int handle, int timeoutMs) {
    std::unique_lock<std::mutex> guard(wakesLock());
    return waitersLeft().wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        auto it = wakes().find(handle);
        return it == wakes().end() || it->second.waiters == 0;
    });
}

void forget(int handle) {
    std::lock_guard<std::mutex> guard(wakesLock());
    auto it = wakes().find(handle);
    if (it != wakes().end()) {
        if (it->second.event != nullptr) {
            CloseHandle(it->second.event);
        }
        wakes().erase(it);
    }
}

int waitFor(int handle, long events, int timeoutMs) {
    const SOCKET s = toSocket(handle);
    HANDLE wakeUp = nullptr;
    {
        std::lock_guard<std::mutex> guard(wakesLock());
        auto it = wakes().find(handle);
        if (it == wakes().end()) {
            return -1;
        }
        ++it->second.waiters;
        wakeUp = it->second.event;
    }
    // The wake event stays open while this thread counts as a waiter (see JSocketHandle::close).
    const int result = waitOn(s, wakeUp, events, timeoutMs);
    {
        std::lock_guard<std::mutex> guard(wakesLock());
        auto it = wakes().find(handle);
        if (it != wakes().end()) {
            --it->second.waiters;
        }
    }
    waitersLeft().notify_all();
    return result;
}

namespace {

int waitOn(SOCKET s, HANDLE wakeUp, long events, int timeoutMs) {
    WSAEVENT ready = WSACreateEvent();
    if (ready == WSA_INVALID_EVENT) {
        return -1;
    }
    int result = -1;
    // Registered first, then looked at: what comes after the look sets the event.
    if (WSAEventSelect(s, ready, events) == 0) {
        WSAPOLLFD now{s, static_cast<SHORT>((events & FD_WRITE) ? POLLWRNORM : POLLRDNORM), 0};
        const int polled = WSAPoll(&now, 1, 0);
        if (polled > 0) {
            result = (now.revents & POLLNVAL) ? -1 : 1;
        } else if (polled == 0) {
            HANDLE waited[2] = {ready, wakeUp};
            const DWORD count = wakeUp != nullptr ? 2 : 1;
            const DWORD got = WaitForMultipleObjects(
                count, waited, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
            result = got == WAIT_TIMEOUT ? 0 : (got < WAIT_OBJECT_0 + count ? 1 : -1);
        }
        WSAEventSelect(s, nullptr, 0);
    }
    WSACloseEvent(ready);
    return result;
}

}  // namespace

}  // namespace winsock
