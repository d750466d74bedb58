// A patch: modules, the links between them, and the host's thread that drives them.
//
// The thread that makes the patch is its host thread (see bindHostThread). Announcements and
// repaints made on any other thread are queued; the host thread delivers them in order with
// deliverPending(). An announcement made on another thread carries the output's value as the
// sender's access() gave it on that thread at broadcast(), and the linked modules' fetches of
// its delivery (the announce listener's too) get that value. An announcement is due at once. Repaints are
// gathered into frames: a module has at most one repaint queued (it draws the module as it is when
// delivered), and queued repaints alone become due within a frame (10 ms), or at once when an announcement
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
    // stalled patch holds well under a megabyte of them (a set request's strings keep 99
    // characters at most).
    static constexpr std::size_t kMaxQueuedAnnouncements = 4096;
    // How many characters the strings carried by those announcements may hold together; an
    // announcing thread waits for room here too. A module's string output may hold a whole
    // page, and 4,096 of those could take gigabytes: 8 MiB is room for all 4,096 entries with
    // strings of 2 KB, or for a few strings of a megabyte while the host's thread is busy. One
    // string longer than this goes on its own, once no other string waits.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{8} << 20;

    // From the host's thread, delivered at once (the linked modules fetch the output's value
    // as it is then). From any other thread: the value is taken at once on that thread through
    // module.outputType(output) and module.access(), then queued in order with it, waiting
    // while the queue is full (see PatchQueue.h); an output of no value kind carries nothing,
    // and its fetches are answered at delivery. Module exceptions pass through.
    void announce(JModuleObj& module, int output);
    // Host thread, from JLinkObj::access: when an announcement of source's output is being
    // delivered and carries a value of data's type, writes that value through data and returns
    // true. The innermost such delivery counts: an announcement made on the host's thread
    // during it carries nothing, and its fetches get the value as it is then. False on any
    // other thread, outside such a delivery, or when the value's type is not data's.
    bool fetchFromDelivery(const JModuleObj* source, int output, const JDataType& data) const;
    // Any thread: see JModuleObj::releaseAnnouncements.
    void releaseAnnouncements(const JModuleObj& module);
    void resumeAnnouncements(const JModuleObj& module);
    void requestRepaint(JModuleObj& module);
    // Called on the host's thread for every repaint. Returns the previous listener.
    using RepaintListener = std::function<void(JModuleObj& module)>;
    RepaintListener setRepaintListener(RepaintListener listener);
    // Called on the host's thread for every announcement as it is delivered, before the linked
    // engines run, whether or not the output has links; a fetch of the output through a link
    // from the listener gets the announced value. Returns the previous listener.
    using AnnounceListener = std::function<void(JModuleObj& module, int output)>;
    AnnounceListener setAnnounceListener(AnnounceListener listener);

    // Host thread only: delivers everything queued so far, in order; returns how many.
    int deliverPending();
    // Host thread only: waits until queued work is due or the time-out passes; true when it is.
    bool waitForPending(std::chrono::milliseconds timeout);
    // A descriptor that is readable while queued work is due, for poll() beside other input.
    int wakeDescriptor() const;
    // Any thread: how many other threads wait for room in the queue now (for tests that must
    // know that one waits).
    std::size_t threadsWaitingForRoom() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
