// The host's admission rules for modules' web servers, kept under one lock.
#include "JServerAdmission.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "PlatformHostName.h"

namespace {

// Every setter and getter below holds lock while it touches a field. Each setting is locked on its
// own, so two getters called in turn may straddle a change.
struct Settings {
    std::mutex lock;
    std::vector<std::string> hosts;
    std::vector<std::string> origins;
    std::string changeKey;
    std::shared_ptr<const platform::TlsCredentials> tls;
};

// Built on the first call, which C++ makes thread-safe, so it also works during another file's
// static initialisation.
Settings& settings() {
    static Settings shared;
    return shared;
}

}  // namespace

void JServerAdmission::setAllowedHosts(std::vector<std::string> names) {
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().hosts = std::move(names);
}

std::vector<std::string> JServerAdmission::allowedHosts() {
    std::lock_guard<std::mutex> guard(settings().lock);
    // The copy is made before guard unlocks, so the caller's list is unaffected by a later
    // setAllowedHosts.
    return settings().hosts;
}

void JServerAdmission::setAllowedOrigins(std::vector<std::string> origins) {
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().origins = std::move(origins);
}

std::vector<std::string> JServerAdmission::allowedOrigins() {
    std::lock_guard<std::mutex> guard(settings().lock);
    return settings().origins;
}

void JServerAdmission::setChangeKey(std::string key) {
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().changeKey = std::move(key);
}

std::string JServerAdmission::changeKey() {
    std::lock_guard<std::mutex> guard(settings().lock);
    return settings().changeKey;
}

void JServerAdmission::setTlsCredentials(std::shared_ptr<const platform::TlsCredentials> credentials) {
    std::lock_guard<std::mutex> guard(settings().lock);
    settings().tls = std::move(credentials);
}

std::shared_ptr<const platform::TlsCredentials> JServerAdmission::tlsCredentials() {
    std::lock_guard<std::mutex> guard(settings().lock);
    // Shares ownership: a caller still holding the earlier credentials keeps them alive after they
    // are replaced.
    return settings().tls;
}

namespace {

// Changes A to Z only, whatever the locale; other bytes stay as they are.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

std::vector<std::string> JServerAdmission::machineNames() {
    // Computed once and constant afterwards, so it needs no lock; a later change of the machine's
    // name is not noticed.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found;
        const std::string name = lowerCase(platform::machineHostName());
        if (name.empty()) {
            return found;
        }
        // Without a dot, find gives npos and the label is the whole name.
        const std::string label = name.substr(0, name.find('.'));
        for (const std::string& each : {name, label, label + ".local"}) {
            // "Box.example.org" gives "box.example.org", "box" and "box.local"; plain "box" gives
            // "box" once, then "box.local". A name starting with a dot has an empty label and
            // gives nothing.
            if (!label.empty() && std::find(found.begin(), found.end(), each) == found.end()) {
                found.push_back(each);
            }
        }
        return found;
    }();
    return names;
}
