// A member of XServer2 that only the server's life may change: everyone reads it, and the
// compiler lets only the life (and the sockets it drives) write it. What the life owns is so
// changed in one place, whichever code reads it.
#pragma once

#include <atomic>

class ServerLife;
class SocketListener;
class SocketConnection;
// Tests and fuzz targets that put a module into a state of the life without running it.
struct LifeStateForTests;

template <typename T>
class LifeOwned {
public:
    LifeOwned() = default;
    explicit LifeOwned(const T& initial) : value(initial) {}
    LifeOwned(const LifeOwned&) = delete;
    LifeOwned& operator=(const LifeOwned&) = delete;

    const T& get() const { return value; }
    const T* operator->() const { return &value; }

private:
    friend class ServerLife;
    friend class SocketListener;
    friend class SocketConnection;
    friend struct LifeStateForTests;
    T& own() { return value; }

    T value{};
};

// The shared flags and numbers: single values, read and written whole by both threads.
template <typename T>
class LifeOwned<std::atomic<T>> {
public:
    LifeOwned() = default;
    explicit LifeOwned(T initial) : value(initial) {}
    LifeOwned(const LifeOwned&) = delete;
    LifeOwned& operator=(const LifeOwned&) = delete;

    T load() const { return value.load(); }
    operator T() const { return value.load(); }  // NOLINT(google-explicit-constructor): reads as the value

private:
    friend class ServerLife;
    friend class SocketListener;
    friend class SocketConnection;
    friend struct LifeStateForTests;
    std::atomic<T>& own() { return value; }

    std::atomic<T> value{};
};
