// The certificate and private key that --tls-cert and --tls-key name, read once at start for
// every server of the patch.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "PlatformTls.h"

struct TlsChoice {
    std::shared_ptr<const platform::TlsCredentials> credentials;  // null: plain TCP
    std::string usageError;                                       // one option without the other
    std::string error;  // one line: why the files cannot serve, or empty
};

// Neither file: plain TCP. The key file is refused when users other than its owner and group
// may read it; its text is wiped from memory once the TLS library holds the key.
TlsChoice readTlsFiles(const std::optional<std::string>& certificateFile,
                       const std::optional<std::string>& keyFile);
