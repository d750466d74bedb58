// The host's rules for the web servers that modules run: which host names and origins browsers'
// requests may carry beyond the local ones, the key that requests changing values must carry,
// the certificate they speak TLS with, and the machine's own names. The host fills them before
// the patch starts (from its command line); modules read them for every request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PlatformTls.h"

class JServerAdmission {
public:
    // Names that requests may name in their Host header ("studio.lan"), and origins whose pages
    // may set values ("http://studio.lan:3000"); none unless the host sets them. Each call
    // replaces the whole list. Any thread.
    static void setAllowedHosts(std::vector<std::string> names);
    static std::vector<std::string> allowedHosts();
    static void setAllowedOrigins(std::vector<std::string> origins);
    static std::vector<std::string> allowedOrigins();
    // The key a request that changes values must carry; empty (the default) for none.
    static void setChangeKey(std::string key);
    static std::string changeKey();
    // The certificate and key the servers speak TLS with; null (the default) for plain TCP. A
    // server takes what is set when it begins to listen.
    static void setTlsCredentials(std::shared_ptr<const platform::TlsCredentials> credentials);
    static std::shared_ptr<const platform::TlsCredentials> tlsCredentials();
    // The names this machine has by its own word, lower-case: its host name, the first label of
    // that name, and the label with ".local" (the name a local network's multicast naming gives
    // it); none when the system does not say. Read from the system at the first call. Any
    // thread.
    static std::vector<std::string> machineNames();
};
