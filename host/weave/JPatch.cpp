// The patch: its modules and links, the depth-first delivery of announcements on the host's
// thread, and the queue that carries other threads' announcements and repaints to it.
#include "JPatch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <thread>
#include <unordered_set>

#include "JComponent.h"
#include "JException.h"
#include "JRegistry.h"

namespace {

// Announcements that go deeper than this are a loop of links; they are dropped with a debug
// line instead of overflowing the stack.
constexpr int kMaxAnnounceDepth = 200;
// The output number a queued repaint carries.
constexpr int kRepaint = -1;
// Other threads' repaints wake the host's thread at most once per frame: a repaint draws the
// module as it is when it is delivered, so one per module and frame shows everything, and a
// server thread that changes its state twice per request does not wake the host twice.
constexpr std::chrono::milliseconds kRepaintFrame{10};

[[noreturn]] void refuse(const std::string& message) { throw new JException(JString(message)); }

// owner is read by module threads (broadcast, repaint) while the host's thread sets it.
void storeOwner(JPatch*& owner, JPatch* patch) {
    std::atomic_ref<JPatch*>(owner).store(patch, std::memory_order_release);
}

}  // namespace

struct JPatch::Impl {
    struct Member {
        std::string name;
        std::unique_ptr<JModuleObj> module;
    };
    struct Work {
        uint64_t sequence;
        JModuleObj* module;
        int output;  // kRepaint for a repaint
    };
    using OutputKey = std::pair<const JModuleObj*, int>;

    // Host thread only.
    std::vector<Member> members;
    std::unordered_set<const JModuleObj*> memberSet;
    std::vector<std::unique_ptr<JLinkObj>> links;
    std::unordered_set<const JLinkObj*> liveLinks;
    std::map<OutputKey, std::vector<JLinkObj*>> outgoing;
    RepaintListener repaintListener;
    int announceDepth = 0;

    std::atomic<std::thread::id> hostThread{std::this_thread::get_id()};

    // The queue, under queueLock. Work is due at once when an announcement is queued (wakeFd
    // signalled) or, with only repaints queued, when the frame timer expires (timerFd). The
    // epoll descriptor over both is readable exactly while due work is queued.
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<Work> queue;
    std::unordered_set<const JModuleObj*> queuedRepaints;  // at most one queued per module
    uint64_t nextSequence = 0;
    int wakeFd = -1;
    int timerFd = -1;
    int epollFd = -1;
    bool wakeSignalled = false;
    bool timerArmed = false;
    std::chrono::steady_clock::time_point repaintDue;

    ~Impl() {
        for (int fd : {epollFd, timerFd, wakeFd})
            if (fd >= 0) ::close(fd);
    }

    void signalWake() {
        uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
        wakeSignalled = true;
    }
    void armFrameTimer() {
        itimerspec frame{};
        frame.it_value.tv_nsec =
            std::chrono::duration_cast<std::chrono::nanoseconds>(kRepaintFrame).count();
        ::timerfd_settime(timerFd, 0, &frame, nullptr);
        repaintDue = std::chrono::steady_clock::now() + kRepaintFrame;
        timerArmed = true;
    }
    // Under queueLock, once the queue is empty: nothing is due any more.
    void quiet() {
        if (wakeSignalled) {
            uint64_t count = 0;
            (void)!::read(wakeFd, &count, sizeof count);
            wakeSignalled = false;
        }
        if (timerArmed) {
            const itimerspec off{};
            ::timerfd_settime(timerFd, 0, &off, nullptr);  // also clears an expiry not yet read
            timerArmed = false;
        }
    }
    bool workDue() const {
        return !queue.empty() &&
               (wakeSignalled || (timerArmed && std::chrono::steady_clock::now() >= repaintDue));
    }

    void enqueue(JModuleObj* module, int output) {
        {
            std::lock_guard<std::mutex> guard(queueLock);
            if (output == kRepaint) {
                // A repaint already queued for the module will draw it as it is then.
                if (!queuedRepaints.insert(module).second) return;
                queue.push_back({nextSequence++, module, output});
                if (wakeSignalled || timerArmed) return;  // the host wakes for it anyway
                armFrameTimer();
            } else {
                queue.push_back({nextSequence++, module, output});
                if (!wakeSignalled) signalWake();
            }
        }
        queueChanged.notify_all();
    }

    void purge(const JModuleObj* module) {
        std::lock_guard<std::mutex> guard(queueLock);
        queuedRepaints.erase(module);
        if (queue.empty()) return;
        std::erase_if(queue, [&](const Work& w) { return w.module == module; });
        if (queue.empty()) quiet();
    }

    Member* memberOf(const JModuleObj* module) {
        for (auto& m : members)
            if (m.module.get() == module) return &m;
        return nullptr;
    }

    std::string portName(const JModuleObj* module, bool output, int n) {
        auto* self = const_cast<JModuleObj*>(module);
        Member* m = memberOf(module);
        std::string tag = (output ? self->outputTag(n) : self->inputTag(n)).str();
        if (tag.empty()) tag = "#" + std::to_string(n);
        return (m ? m->name : std::string("?")) + "." + tag;
    }

    void deliverAnnouncement(JModuleObj& module, int output) {
        auto found = outgoing.find({&module, output});
        if (found == outgoing.end() || found->second.empty()) return;
        if (announceDepth >= kMaxAnnounceDepth) {
            JComponent::debug(JString("broadcast of " + portName(&module, true, output) +
                                      " dropped: the links form a loop"));
            return;
        }
        // A copy: an engine may link or unlink while the announcement runs.
        const std::vector<JLinkObj*> targets = found->second;
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(announceDepth);
        for (JLinkObj* link : targets)
            if (liveLinks.count(link)) link->to()->engine(link->input(), *link);
    }

    void deliver(const Work& work) {
        if (!memberSet.count(work.module)) return;
        if (work.output == kRepaint) {
            if (repaintListener) repaintListener(*work.module);
        } else {
            deliverAnnouncement(*work.module, work.output);
        }
    }
};

JPatch::JPatch() : impl(std::make_unique<Impl>()) {
    impl->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wakeFd < 0) refuse("eventfd for the patch's queue failed");
    impl->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (impl->timerFd < 0) refuse("timerfd for the patch's repaints failed");
    impl->epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (impl->epollFd < 0) refuse("epoll for the patch's queue failed");
    for (int fd : {impl->wakeFd, impl->timerFd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(impl->epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
            refuse("epoll for the patch's queue failed");
    }
}

JPatch::~JPatch() {
    while (!impl->members.empty()) removeModule(impl->members.back().module.get());
}

JModuleObj* JPatch::addModule(const std::string& name, std::unique_ptr<JModuleObj> module) {
    if (!module) refuse("cannot add module \"" + name + "\": there is no module");
    if (name.empty()) refuse("cannot add a module of class " + std::string(module->className()) +
                             " without a name");
    if (find(name)) refuse("cannot add module \"" + name + "\": the name is taken");
    JModuleObj* added = module.get();
    added->inputLinks.assign(static_cast<size_t>(std::max(added->inputCount, 0)), JFocusSet{});
    storeOwner(added->owner, this);
    impl->memberSet.insert(added);
    impl->members.push_back({name, std::move(module)});
    return added;
}

JModuleObj* JPatch::create(const std::string& name, const std::string& className) {
    std::unique_ptr<JObject> object = JRegistry::instance().create(className);
    if (!object) refuse("cannot create module \"" + name + "\": unknown class " + className);
    auto* module = dynamic_cast<JModuleObj*>(object.get());
    if (!module) refuse("cannot create module \"" + name + "\": class " + className + " is not a module");
    object.release();
    return addModule(name, std::unique_ptr<JModuleObj>(module));
}

void JPatch::removeModule(JModuleObj* module) {
    auto& members = impl->members;
    auto found = std::find_if(members.begin(), members.end(),
                              [&](const Impl::Member& m) { return m.module.get() == module; });
    if (found == members.end()) return;

    for (JLinkObj* link : links())
        if (link->from() == module || link->to() == module) disconnect(link);

    // From here on the module's broadcasts and repaints do nothing; whatever its threads
    // queued before, or while its destructor stops them, is purged after it is gone.
    storeOwner(module->owner, nullptr);
    std::unique_ptr<JModuleObj> doomed = std::move(found->module);
    members.erase(found);
    impl->memberSet.erase(module);
    doomed.reset();
    impl->purge(module);
}

JModuleObj* JPatch::find(const std::string& name) const {
    for (const auto& m : impl->members)
        if (m.name == name) return m.module.get();
    return nullptr;
}

std::string JPatch::nameOf(const JModuleObj* module) const {
    Impl::Member* m = impl->memberOf(module);
    return m ? m->name : std::string();
}

std::vector<JModuleObj*> JPatch::modules() const {
    std::vector<JModuleObj*> list;
    for (const auto& m : impl->members) list.push_back(m.module.get());
    return list;
}

JLinkObj* JPatch::connect(JModuleObj* from, int output, JModuleObj* to, int input) {
    if (!from || !impl->memberOf(from)) refuse("cannot link: the sending module is not in this patch");
    if (!to || !impl->memberOf(to)) refuse("cannot link: the receiving module is not in this patch");
    const std::string fromName = nameOf(from), toName = nameOf(to);
    if (output < 0 || output >= from->outputCount)
        refuse("cannot link: module " + fromName + " has no output " + std::to_string(output) +
               " (it has " + std::to_string(from->outputCount) + ")");
    if (input < 0 || input >= to->inputCount)
        refuse("cannot link: module " + toName + " has no input " + std::to_string(input) +
               " (it has " + std::to_string(to->inputCount) + ")");

    const std::string source = impl->portName(from, true, output);
    const std::string target = impl->portName(to, false, input);
    const int sourceType = from->outputType(output), targetType = to->inputType(input);
    if (sourceType != targetType)
        refuse("cannot link " + source + " (" + typeName(sourceType) + ") to " + target + " (" +
               typeName(targetType) + "): the types differ");
    for (JLinkObj* existing : linksFrom(from, output))
        if (existing->to() == to && existing->input() == input)
            refuse("cannot link " + source + " to " + target + ": they are linked already");
    if (!to->inputAllowed(input)) refuse("cannot link " + source + " to " + target + ": " + target +
                                         " takes no further link");

    auto link = std::make_unique<JLinkObj>(from, output, to, input);
    JLinkObj* made = link.get();
    if (to->inputLinks.size() <= static_cast<size_t>(input))
        to->inputLinks.resize(static_cast<size_t>(input) + 1);
    to->inputLinks[static_cast<size_t>(input)].links.push_back(made);
    impl->outgoing[{from, output}].push_back(made);
    impl->liveLinks.insert(made);
    impl->links.push_back(std::move(link));
    return made;
}

void JPatch::disconnect(JLinkObj* link) {
    auto& all = impl->links;
    auto found = std::find_if(all.begin(), all.end(), [&](const auto& l) { return l.get() == link; });
    if (found == all.end()) return;

    JModuleObj* to = link->to();
    if (static_cast<size_t>(link->input()) < to->inputLinks.size())
        std::erase(to->inputLinks[static_cast<size_t>(link->input())].links, link);
    auto out = impl->outgoing.find({link->from(), link->output()});
    if (out != impl->outgoing.end()) {
        std::erase(out->second, link);
        if (out->second.empty()) impl->outgoing.erase(out);
    }
    impl->liveLinks.erase(link);
    all.erase(found);
}

std::vector<JLinkObj*> JPatch::links() const {
    std::vector<JLinkObj*> list;
    for (const auto& l : impl->links) list.push_back(l.get());
    return list;
}

std::vector<JLinkObj*> JPatch::linksFrom(const JModuleObj* from, int output) const {
    auto found = impl->outgoing.find({from, output});
    return found == impl->outgoing.end() ? std::vector<JLinkObj*>{} : found->second;
}

int JPatch::inputIndex(JModuleObj& module, const std::string& tag) {
    for (int n = 0; n < module.inputCount; ++n)
        if (module.inputTag(n).str() == tag) return n;
    return -1;
}

int JPatch::outputIndex(JModuleObj& module, const std::string& tag) {
    for (int n = 0; n < module.outputCount; ++n)
        if (module.outputTag(n).str() == tag) return n;
    return -1;
}

void JPatch::bindHostThread() { impl->hostThread = std::this_thread::get_id(); }

bool JPatch::onHostThread() const { return impl->hostThread.load() == std::this_thread::get_id(); }

void JPatch::announce(JModuleObj& module, int output) {
    if (onHostThread()) impl->deliverAnnouncement(module, output);
    else impl->enqueue(&module, output);
}

void JPatch::requestRepaint(JModuleObj& module) {
    if (!onHostThread()) impl->enqueue(&module, kRepaint);
    else if (impl->repaintListener) impl->repaintListener(module);
}

JPatch::RepaintListener JPatch::setRepaintListener(RepaintListener listener) {
    RepaintListener previous = std::move(impl->repaintListener);
    impl->repaintListener = std::move(listener);
    return previous;
}

int JPatch::deliverPending() {
    if (!onHostThread()) return 0;
    uint64_t end;
    {
        std::lock_guard<std::mutex> guard(impl->queueLock);
        end = impl->nextSequence;
    }
    // One item at a time: a delivery may remove a module, whose later items must then be gone.
    int delivered = 0;
    for (;;) {
        Impl::Work work{};
        {
            std::lock_guard<std::mutex> guard(impl->queueLock);
            if (impl->queue.empty() || impl->queue.front().sequence >= end) break;
            work = impl->queue.front();
            impl->queue.pop_front();
            if (work.output == kRepaint) impl->queuedRepaints.erase(work.module);
            if (impl->queue.empty()) impl->quiet();
        }
        impl->deliver(work);
        ++delivered;
    }
    return delivered;
}

bool JPatch::waitForPending(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> guard(impl->queueLock);
    while (!impl->workDue()) {
        auto until = deadline;
        if (impl->timerArmed && impl->repaintDue < until) until = impl->repaintDue;
        if (impl->queueChanged.wait_until(guard, until) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return impl->workDue();
    }
    return true;
}

int JPatch::wakeDescriptor() const { return impl->epollFd; }
