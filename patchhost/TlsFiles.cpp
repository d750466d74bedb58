// Reading the TLS files: the certificate, the private key with its access checked, and the
// TLS library's word on both.
#include "TlsFiles.h"

#include "PlatformFiles.h"

namespace {

// Far more than a certificate with a long chain, or a key, takes.
constexpr std::size_t kMaxCertificateFile = 1 << 20;
constexpr std::size_t kMaxKeyFile = 1 << 16;

// Overwrites text where it lies, in a way the compiler keeps.
void wipe(std::string& text) {
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = 0;
    }
    text.clear();
}

}  // namespace

TlsChoice readTlsFiles(const std::optional<std::string>& certificateFile,
                       const std::optional<std::string>& keyFile) {
    TlsChoice choice;
    if (!certificateFile && !keyFile) {
        return choice;
    }
    if (!certificateFile || !keyFile) {
        choice.usageError = "--tls-cert and --tls-key go together";
        return choice;
    }
    const std::string lead = "cannot serve https: ";
    std::string certificate;
    if (std::string why = platform::readRegularFile(*certificateFile, kMaxCertificateFile, certificate);
        !why.empty()) {
        choice.error = lead + "--tls-cert " + *certificateFile + ": " + why;
        return choice;
    }
    std::string key;
    if (std::string why = platform::readPrivateFile(*keyFile, kMaxKeyFile, key); !why.empty()) {
        wipe(key);
        choice.error = lead + "--tls-key " + *keyFile + ": " + why;
        return choice;
    }
    std::string reason;
    choice.credentials = platform::TlsCredentials::fromPem(certificate, key, reason);
    wipe(key);
    if (!choice.credentials) {
        choice.error = lead + *certificateFile + " and " + *keyFile + ": " + reason;
    }
    return choice;
}
