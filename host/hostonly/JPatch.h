// A patch: modules, the links between them, and the host's thread that drives them.
//
// The thread that makes the patch is its host thread (see bindHostThread). Announcements and
// repaints made on any other thread are queued; the host thread delivers them in order with
// deliverPending(). An announcement is due at once. Repaints are gathered into frames: a
// module has at most one repaint queued (it draws the module as it is when delivered), and
// queued repaints alone become due within a frame (10 ms), or at once when an announcement
// comes after them. A module's queued work is dropped when the module is removed.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JModuleObj.h"

class JPatch {
public:
    JPatch();
    JPatch(const JPatch&) = delete;
    JPatch& operator=(const JPatch&) = delete;
    // Removes every module, last added first.
    ~JPatch();

    // Adds a module under a name of its own. Throws JException* for an empty or taken name or
    // a null module.
    JModuleObj* addModule(const std::string& name, std::unique_ptr<JModuleObj> module);
    // Adds a new instance of a registered class. Throws JException* naming the class when it is
    // unknown or not a module.
    JModuleObj* create(const std::string& name, const std::string& className);
    // Destroys the module (its destructor runs first), its links and its queued work.
    void removeModule(JModuleObj* module);
    JModuleObj* find(const std::string& name) const;
    // The module's name, or "" when it is not in this patch.
    std::string nameOf(const JModuleObj* module) const;
    std::vector<JModuleObj*> modules() const;

    // Links output of from to input of to. Throws JException* with a message naming both ports
    // when a port does not exist, when the types differ, or when the input refuses another link
    // (inputAllowed false).
    JLinkObj* connect(JModuleObj* from, int output, JModuleObj* to, int input);
    void disconnect(JLinkObj* link);
    std::vector<JLinkObj*> links() const;
    std::vector<JLinkObj*> linksFrom(const JModuleObj* from, int output) const;

    // The port with this tag, or -1.
    static int inputIndex(JModuleObj& module, const std::string& tag);
    static int outputIndex(JModuleObj& module, const std::string& tag);

    // Threads.
    void bindHostThread();  // the calling thread becomes the host's thread
    bool onHostThread() const;
    // From JModuleObj::broadcast and repaint.
    // How many announcements of other threads may wait for the host's thread; another thread
    // that announces waits for room. A set request carries at most some 1,250 items and 399
    // chunks, so this is room for a few whole requests while the host's thread is busy, and a
    // stalled patch holds some 100 KB of them at most.
    static constexpr std::size_t kMaxQueuedAnnouncements = 4096;

    // From the host's thread, delivered at once; from any other thread queued in order,
    // waiting while the queue is full (see PatchQueue.h).
    void announce(JModuleObj& module, int output);
    // Any thread: see JModuleObj::releaseAnnouncements.
    void releaseAnnouncements(const JModuleObj& module);
    void resumeAnnouncements(const JModuleObj& module);
    void requestRepaint(JModuleObj& module);
    // Called on the host's thread for every repaint. Returns the previous listener.
    using RepaintListener = std::function<void(JModuleObj& module)>;
    RepaintListener setRepaintListener(RepaintListener listener);
    // Called on the host's thread for every announcement as it is delivered, before the linked
    // engines run, whether or not the output has links. Returns the previous listener.
    using AnnounceListener = std::function<void(JModuleObj& module, int output)>;
    AnnounceListener setAnnounceListener(AnnounceListener listener);

    // Host thread only: delivers everything queued so far, in order; returns how many.
    int deliverPending();
    // Host thread only: waits until queued work is due or the time-out passes; true when it is.
    bool waitForPending(std::chrono::milliseconds timeout);
    // A descriptor that is readable while queued work is due, for poll() beside other input.
    int wakeDescriptor() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
