// The patch: its modules and links, and the depth-first delivery of announcements on the host's
// thread, at once or from the queue that other threads' announcements and repaints wait in.
#include "JPatch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <optional>
#include <thread>
#include <unordered_map>
#include <variant>

#include "ControlEscaping.h"
#include "JComponent.h"
#include "JException.h"
#include "JRegistry.h"
#include "PatchQueue.h"

namespace {

// Announcements that go deeper than this are a loop of links; they are dropped with a debug
// line instead of overflowing the stack.
constexpr int kMaxAnnounceDepth = 200;

[[noreturn]] void refuse(const std::string& message) { throw new JException(JString(message)); }

// A name as a refusal quotes it: names come from files and users, of any length, and the
// message must stay one readable line.
std::string shown(const std::string& name) {
    constexpr std::size_t kShown = 80;
    return control_escaping::excerpt(name, kShown);
}

// owner is read by module threads (broadcast, repaint) while the host's thread sets it.
void storeOwner(JPatch*& owner, JPatch* patch) {
    std::atomic_ref<JPatch*>(owner).store(patch, std::memory_order_release);
}

// The value of module's output as its access() gives it now, on the calling thread, through a
// link from that output to nowhere (as the console's get fetches it).
PatchQueue::Carried takeValue(JModuleObj& module, int output) {
    const std::optional<JValueKind> kind = valueKindOf(module.outputType(output));
    if (!kind) {
        return {};
    }
    JLinkObj link(&module, output, nullptr, -1);
    switch (*kind) {
        case JValueKind::integer: {
            int value = 0;
            module.access(output, link, JIntegerData(value));
            return value;
        }
        case JValueKind::real: {
            double value = 0;
            module.access(output, link, JRealData(value));
            return value;
        }
        case JValueKind::string: {
            JString value;
            module.access(output, link, JStringData(value));
            return value;
        }
    }
    return {};
}

}  // namespace

struct JPatch::Impl {
    struct Member {
        std::string name;
        std::unique_ptr<JModuleObj> module;
        int linkedOutputs = 0;  // above the highest output a link was ever made from
    };
    using OutputKey = std::pair<const JModuleObj*, int>;
    struct OutputKeyHash {
        std::size_t operator()(const OutputKey& key) const {
            return std::hash<const JModuleObj*>()(key.first) * 31 + std::hash<int>()(key.second);
        }
    };

    // Host thread only. Modules and links in the order they were added, each indexed so that
    // finding, adding and removing one costs the same in a patch of any size.
    std::list<Member> members;
    std::unordered_map<std::string, JModuleObj*> byName;
    std::unordered_map<const JModuleObj*, std::list<Member>::iterator> memberOfModule;
    std::list<std::unique_ptr<JLinkObj>> links;
    std::unordered_map<const JLinkObj*, std::list<std::unique_ptr<JLinkObj>>::iterator> linkPlaces;
    std::unordered_map<OutputKey, std::vector<JLinkObj*>, OutputKeyHash> outgoing;
    RepaintListener repaintListener;
    AnnounceListener announceListener;
    int announceDepth = 0;

    // Host thread only. The announcements being delivered, innermost last, each with the value
    // it carries (null for one made on the host's thread, whose fetches get the live value).
    struct Delivery {
        const JModuleObj* module;
        int output;
        const PatchQueue::Carried* value;
    };
    std::vector<Delivery> deliveries;

    std::atomic<std::thread::id> hostThread{std::this_thread::get_id()};

    // Other threads' announcements and repaints, until the host's thread delivers them.
    PatchQueue queue;

    Member* memberOf(const JModuleObj* module) {
        auto found = memberOfModule.find(module);
        return found == memberOfModule.end() ? nullptr : &*found->second;
    }

    std::string portName(const JModuleObj* module, bool output, int n) {
        auto* self = const_cast<JModuleObj*>(module);
        Member* m = memberOf(module);
        std::string tag = (output ? self->outputTag(n) : self->inputTag(n)).str();
        if (tag.empty()) {
            tag = "#" + std::to_string(n);
        }
        return (m ? m->name : std::string("?")) + "." + tag;
    }

    void deliverAnnouncement(JModuleObj& module, int output, const PatchQueue::Carried* value = nullptr) {
        struct InDelivery {
            std::vector<Delivery>& deliveries;
            InDelivery(std::vector<Delivery>& d, Delivery delivery) : deliveries(d) {
                deliveries.push_back(delivery);
            }
            ~InDelivery() { deliveries.pop_back(); }
        } inDelivery(deliveries, {&module, output, value});
        if (announceListener) {
            announceListener(module, output);
        }
        auto found = outgoing.find({&module, output});
        if (found == outgoing.end() || found->second.empty()) {
            return;
        }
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
        for (JLinkObj* link : targets) {
            if (linkPlaces.count(link)) {
                link->to()->engine(link->input(), *link);
            }
        }
    }

    void deliver(const PatchQueue::Work& work) {
        if (!memberOfModule.count(work.module)) {
            return;
        }
        if (work.output == PatchQueue::kRepaint) {
            if (repaintListener) {
                repaintListener(*work.module);
            }
        } else {
            deliverAnnouncement(*work.module, work.output,
                                std::holds_alternative<std::monostate>(work.value) ? nullptr : &work.value);
        }
    }
};

JPatch::JPatch() : impl(std::make_unique<Impl>()) {}

JPatch::~JPatch() {
    while (!impl->members.empty()) {
        removeModule(impl->members.back().module.get());
    }
}

JModuleObj* JPatch::addModule(const std::string& name, std::unique_ptr<JModuleObj> module) {
    if (!module) {
        refuse("cannot add module \"" + shown(name) + "\": there is no module");
    }
    if (name.empty()) {
        refuse("cannot add a module of class " + std::string(module->className()) + " without a name");
    }
    if (find(name)) {
        refuse("cannot add module \"" + shown(name) + "\": the name is taken");
    }
    JModuleObj* added = module.get();
    added->inputLinks.assign(static_cast<size_t>(std::max(added->inputCount, 0)), JFocusSet{});
    storeOwner(added->owner, this);
    impl->members.push_back({name, std::move(module)});
    impl->byName.emplace(name, added);
    impl->memberOfModule.emplace(added, std::prev(impl->members.end()));
    return added;
}

JModuleObj* JPatch::create(const std::string& name, const std::string& className) {
    std::unique_ptr<JObject> object = JRegistry::instance().create(className);
    if (!object) {
        refuse("cannot create module \"" + shown(name) + "\": unknown class " + shown(className));
    }
    auto* module = dynamic_cast<JModuleObj*>(object.get());
    if (!module) {
        refuse("cannot create module \"" + shown(name) + "\": class " + shown(className) +
               " is not a module");
    }
    return addModule(name, std::unique_ptr<JModuleObj>(static_cast<JModuleObj*>(object.release())));
}

void JPatch::removeModule(JModuleObj* module) {
    auto found = impl->memberOfModule.find(module);
    if (found == impl->memberOfModule.end()) {
        return;
    }
    // The module's own links only: those that end at its inputs and those from its outputs.
    for (const JFocusSet& input : module->inputLinks) {
        for (JLinkObj* link : std::vector<JLinkObj*>(input.links)) {
            disconnect(link);
        }
    }
    for (int output = 0; output < found->second->linkedOutputs; ++output) {
        for (JLinkObj* link : linksFrom(module, output)) {
            disconnect(link);
        }
    }

    // From here on the module's broadcasts and repaints do nothing, and a thread of its that
    // waits for room in the queue gives up (its destructor may be about to wait for it);
    // whatever its threads queued before, or while its destructor stops them, is purged after
    // it is gone.
    storeOwner(module->owner, nullptr);
    impl->queue.release(module);
    const auto place = found->second;
    std::unique_ptr<JModuleObj> doomed = std::move(place->module);
    impl->byName.erase(place->name);
    impl->memberOfModule.erase(found);
    impl->members.erase(place);
    doomed.reset();
    impl->queue.purge(module);
}

JModuleObj* JPatch::find(const std::string& name) const {
    auto found = impl->byName.find(name);
    return found == impl->byName.end() ? nullptr : found->second;
}

std::string JPatch::nameOf(const JModuleObj* module) const {
    Impl::Member* m = impl->memberOf(module);
    return m ? m->name : std::string();
}

std::vector<JModuleObj*> JPatch::modules() const {
    std::vector<JModuleObj*> list;
    for (const auto& m : impl->members) {
        list.push_back(m.module.get());
    }
    return list;
}

JLinkObj* JPatch::connect(JModuleObj* from, int output, JModuleObj* to, int input) {
    if (!from || !impl->memberOf(from)) {
        refuse("cannot link: the sending module is not in this patch");
    }
    if (!to || !impl->memberOf(to)) {
        refuse("cannot link: the receiving module is not in this patch");
    }
    const std::string fromName = nameOf(from), toName = nameOf(to);
    if (output < 0 || output >= from->outputCount) {
        refuse("cannot link: module " + fromName + " has no output " + std::to_string(output) + " (it has " +
               std::to_string(from->outputCount) + ")");
    }
    if (input < 0 || input >= to->inputCount) {
        refuse("cannot link: module " + toName + " has no input " + std::to_string(input) + " (it has " +
               std::to_string(to->inputCount) + ")");
    }

    const std::string source = impl->portName(from, true, output);
    const std::string target = impl->portName(to, false, input);
    const int sourceType = from->outputType(output), targetType = to->inputType(input);
    if (sourceType != targetType) {
        refuse("cannot link " + source + " (" + typeName(sourceType) + ") to " + target + " (" +
               typeName(targetType) + "): the types differ");
    }
    for (JLinkObj* existing : linksFrom(from, output)) {
        if (existing->to() == to && existing->input() == input) {
            refuse("cannot link " + source + " to " + target + ": they are linked already");
        }
    }
    if (!to->inputAllowed(input)) {
        refuse("cannot link " + source + " to " + target + ": " + target + " takes no further link");
    }

    auto link = std::make_unique<JLinkObj>(from, output, to, input);
    JLinkObj* made = link.get();
    if (to->inputLinks.size() <= static_cast<size_t>(input)) {
        to->inputLinks.resize(static_cast<size_t>(input) + 1);
    }
    to->inputLinks[static_cast<size_t>(input)].links.push_back(made);
    impl->outgoing[{from, output}].push_back(made);
    Impl::Member* sender = impl->memberOf(from);
    sender->linkedOutputs = std::max(sender->linkedOutputs, output + 1);
    impl->links.push_back(std::move(link));
    impl->linkPlaces.emplace(made, std::prev(impl->links.end()));
    return made;
}

void JPatch::disconnect(JLinkObj* link) {
    auto found = impl->linkPlaces.find(link);
    if (found == impl->linkPlaces.end()) {
        return;
    }

    JModuleObj* to = link->to();
    if (static_cast<size_t>(link->input()) < to->inputLinks.size()) {
        std::erase(to->inputLinks[static_cast<size_t>(link->input())].links, link);
    }
    auto out = impl->outgoing.find({link->from(), link->output()});
    if (out != impl->outgoing.end()) {
        std::erase(out->second, link);
        if (out->second.empty()) {
            impl->outgoing.erase(out);
        }
    }
    const auto place = found->second;
    impl->linkPlaces.erase(found);
    impl->links.erase(place);
}

std::vector<JLinkObj*> JPatch::links() const {
    std::vector<JLinkObj*> list;
    for (const auto& l : impl->links) {
        list.push_back(l.get());
    }
    return list;
}

std::vector<JLinkObj*> JPatch::linksFrom(const JModuleObj* from, int output) const {
    auto found = impl->outgoing.find({from, output});
    return found == impl->outgoing.end() ? std::vector<JLinkObj*>{} : found->second;
}

int JPatch::inputIndex(JModuleObj& module, const std::string& tag) {
    for (int n = 0; n < module.inputCount; ++n) {
        if (module.inputTag(n).str() == tag) {
            return n;
        }
    }
    return -1;
}

int JPatch::outputIndex(JModuleObj& module, const std::string& tag) {
    for (int n = 0; n < module.outputCount; ++n) {
        if (module.outputTag(n).str() == tag) {
            return n;
        }
    }
    return -1;
}

void JPatch::bindHostThread() { impl->hostThread = std::this_thread::get_id(); }

bool JPatch::onHostThread() const { return impl->hostThread.load() == std::this_thread::get_id(); }

void JPatch::announce(JModuleObj& module, int output) {
    if (onHostThread()) {
        impl->deliverAnnouncement(module, output);
    } else if (!impl->queue.enqueue(&module, output, takeValue(module, output))) {
        // The module is stopping the thread that announced: nothing will fetch the value.
        JComponent::debug(JString("broadcast of output " + std::to_string(output) + " of a " +
                                  module.className() + " dropped: the module is stopping"));
    }
}

bool JPatch::fetchFromDelivery(const JModuleObj* source, int output, const JDataType& data) const {
    if (!onHostThread()) {
        return false;
    }
    const auto& deliveries = impl->deliveries;
    const auto innermost = std::find_if(deliveries.rbegin(), deliveries.rend(), [&](const Impl::Delivery& d) {
        return d.module == source && d.output == output;
    });
    if (innermost == deliveries.rend() || innermost->value == nullptr) {
        return false;
    }
    const PatchQueue::Carried& value = *innermost->value;
    if (const int* i = std::get_if<int>(&value); i && data.typeId() == JIntegerData::id) {
        wrappedVariable<JIntegerData>(data) = *i;
    } else if (const double* d = std::get_if<double>(&value); d && data.typeId() == JRealData::id) {
        wrappedVariable<JRealData>(data) = *d;
    } else if (const JString* t = std::get_if<JString>(&value); t && data.typeId() == JStringData::id) {
        wrappedVariable<JStringData>(data) = *t;
    } else {
        return false;
    }
    return true;
}

void JPatch::releaseAnnouncements(const JModuleObj& module) { impl->queue.release(&module); }

void JPatch::resumeAnnouncements(const JModuleObj& module) { impl->queue.resume(&module); }

void JPatch::requestRepaint(JModuleObj& module) {
    if (!onHostThread()) {
        impl->queue.enqueue(&module, PatchQueue::kRepaint);
    } else if (impl->repaintListener) {
        impl->repaintListener(module);
    }
}

JPatch::RepaintListener JPatch::setRepaintListener(RepaintListener listener) {
    RepaintListener previous = std::move(impl->repaintListener);
    impl->repaintListener = std::move(listener);
    return previous;
}

JPatch::AnnounceListener JPatch::setAnnounceListener(AnnounceListener listener) {
    AnnounceListener previous = std::move(impl->announceListener);
    impl->announceListener = std::move(listener);
    return previous;
}

int JPatch::deliverPending() {
    if (!onHostThread()) {
        return 0;
    }
    const uint64_t end = impl->queue.nextSequence();
    // One item at a time: a delivery may remove a module, whose later items must then be gone.
    int delivered = 0;
    PatchQueue::Work work{};
    while (impl->queue.takeBefore(end, work)) {
        impl->deliver(work);
        ++delivered;
    }
    return delivered;
}

bool JPatch::waitForPending(std::chrono::milliseconds timeout) { return impl->queue.waitForDue(timeout); }

int JPatch::wakeDescriptor() const { return impl->queue.wakeDescriptor(); }

std::size_t JPatch::threadsWaitingForRoom() const { return impl->queue.threadsWaitingForRoom(); }
