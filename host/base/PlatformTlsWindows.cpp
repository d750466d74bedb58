// TLS on the system's own library (Schannel, through SSPI): the certificate with its RSA key
// imported into a key container of this process's own, and per connection a security
// context fed with the bytes the caller receives and emptied into what it sends.
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PlatformTls.h"

namespace platform {

// What one set of credentials owns in the system. It is filled step by step by useCertificates,
// useKey and fromPem, and the destructor tests each member before freeing it, so a set abandoned
// halfway gives back just what it had acquired.
struct TlsCredentials::Parts {
    HCERTSTORE store = nullptr;
    PCCERT_CONTEXT certificate = nullptr;
    HCRYPTPROV provider = 0;
    HCRYPTKEY key = 0;
    std::wstring container;
    CredHandle handle{};
    // CredHandle has no null value tested here, so this flag records that
    // AcquireCredentialsHandleW succeeded and that there is a handle to free.
    bool haveHandle = false;

    // Users go before what they use: the credentials handle before the certificate, the
    // certificate before its store, the key before its provider.
    ~Parts() {
        if (haveHandle) {
            FreeCredentialsHandle(&handle);
        }
        if (certificate) {
            CertFreeCertificateContext(certificate);
        }
        if (store) {
            CertCloseStore(store, 0);
        }
        if (key) {
            CryptDestroyKey(key);
        }
        if (provider) {
            CryptReleaseContext(provider, 0);
            // The key lives in a container of this process's only: it goes with the credentials.
            HCRYPTPROV gone = 0;
            // A named container outlives its handle, so releasing the provider does not remove it;
            // this call deletes it by name. With CRYPT_DELETEKEYSET no usable handle comes back,
            // so gone needs no release. A nonzero provider shows that useKey did create the
            // container.
            CryptAcquireContextW(&gone, container.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
        }
    }
};

// One connection's TLS state. Received bytes collect in input, where handshake() and then read()
// consume them; decrypted bytes wait in plain; tokens and encrypted records collect in output
// until the caller has sent them.
struct TlsSession::State {
    // Borrowed, not owned: the credentials must outlive the session, since the handshake and
    // closeNotify() use their handle.
    const TlsCredentials::Parts* credentials = nullptr;
    CtxtHandle context{};
    bool haveContext = false;
    bool established = false;
    // Header, trailer and largest message size of a record, known once the handshake is done;
    // write() lays out its records with them.
    SecPkgContext_StreamSizes sizes{};
    std::string input;  // received, not yet taken by the context
    std::string plain;  // decrypted, not yet read
    std::string output;
    std::string failure;

    ~State() {
        if (haveContext) {
            DeleteSecurityContext(&context);
        }
    }
};

namespace {

// ASC_REQ_ALLOCATE_MEMORY makes the system allocate the output tokens, which is why the output
// buffers start as null and takeToken frees them. ASC_REQ_EXTENDED_ERROR asks for a token to send
// to the client when the handshake fails.
constexpr DWORD kContextRequest = ASC_REQ_SEQUENCE_DETECT | ASC_REQ_REPLAY_DETECT | ASC_REQ_CONFIDENTIALITY |
                                  ASC_REQ_EXTENDED_ERROR | ASC_REQ_ALLOCATE_MEMORY | ASC_REQ_STREAM;

// Failing statuses are negative longs; the cast prints them in their usual hexadecimal form, so
// -2146893048 shows as 0x80090308. Text beyond 95 characters is cut.
std::string statusText(const char* what, long status) {
    char line[96];
    std::snprintf(line, sizeof line, "%s (SECURITY_STATUS 0x%08lx)", what, static_cast<unsigned long>(status));
    return line;
}

// Must run before any other call that can change the thread's error code. The callers that wipe a
// buffer first can do so because wipe makes no call that sets it.
std::string lastErrorText(const char* what) {
    char line[96];
    std::snprintf(line, sizeof line, "%s (GetLastError %lu)", what, GetLastError());
    return line;
}

// The DER bytes of each PEM block of text whose label is one of labels, in order.
std::vector<std::vector<BYTE>> pemBlocks(const std::string& text, std::initializer_list<const char*> labels,
                                         std::string* labelFound = nullptr) {
    std::vector<std::vector<BYTE>> blocks;
    std::size_t at = 0;
    for (;;) {
        const std::size_t begin = text.find("-----BEGIN ", at);
        if (begin == std::string::npos) {
            return blocks;
        }
        // 11 is the length of "-----BEGIN ", so the label starts right after the space.
        const std::size_t labelStart = begin + 11;
        const std::size_t labelEnd = text.find("-----", labelStart);
        if (labelEnd == std::string::npos) {
            return blocks;
        }
        const std::string label = text.substr(labelStart, labelEnd - labelStart);
        // The end line must carry the same label as the begin line; a block without one ends the
        // search, and the blocks found so far are returned.
        const std::string endLine = "-----END " + label + "-----";
        const std::size_t end = text.find(endLine, labelEnd);
        if (end == std::string::npos) {
            return blocks;
        }
        // Moved on before the label is checked, so that each continue below resumes after this
        // block instead of finding it again.
        at = end + endLine.size();
        if (std::none_of(labels.begin(), labels.end(), [&](const char* l) { return label == l; })) {
            continue;
        }
        const std::string block = text.substr(begin, at - begin);
        DWORD size = 0;
        // The first call asks for the size, the second decodes. A block that is not valid base64
        // is skipped without an error, so a caller may get fewer blocks than the text holds.
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                  nullptr, &size, nullptr, nullptr)) {
            continue;
        }
        std::vector<BYTE> der(size);
        if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                 der.data(), &size, nullptr, nullptr)) {
            der.resize(size);
            blocks.push_back(std::move(der));
            // Set at the first block that decodes, so the label belongs to the front of the result
            // even when earlier blocks were skipped.
            if (labelFound && labelFound->empty()) {
                *labelFound = label;
            }
        }
    }
}

// SecureZeroMemory is used because the compiler may drop a plain memset of memory that is not read
// again. The size must still cover the secret bytes when this is called, as clear() comes after
// the zeroing.
void wipe(std::vector<BYTE>& bytes) {
    SecureZeroMemory(bytes.data(), bytes.size());
    bytes.clear();
}

// The key as the system's RSA key blob, from PKCS#8 ("PRIVATE KEY") or PKCS#1 ("RSA PRIVATE
// KEY"); "" or why not.
std::string rsaKeyBlob(const std::string& text, std::vector<BYTE>& blob) {
    // EC and encrypted keys are searched for as well, though they are refused below, so that the
    // user learns the real reason instead of "no private key".
    std::string label;
    std::vector<std::vector<BYTE>> blocks =
        pemBlocks(text, {"PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY", "ENCRYPTED PRIVATE KEY"}, &label);
    if (blocks.empty()) {
        return "no private key in PEM form";
    }
    // The first key in the text is used; the others are wiped unread. The moved-from front is
    // empty by then, so the loop does nothing to it.
    std::vector<BYTE> der = std::move(blocks.front());
    for (auto& other : blocks) {
        wipe(other);
    }
    if (label == "ENCRYPTED PRIVATE KEY") {
        wipe(der);
        return "the private key is locked by a pass phrase; give it without one (openssl pkey -in KEY -out "
               "PLAIN-KEY)";
    }
    if (label == "EC PRIVATE KEY") {
        wipe(der);
        return "the Windows build takes RSA keys only (openssl req -newkey rsa:2048 ...)";
    }
    std::vector<BYTE> rsa;
    if (label == "PRIVATE KEY") {
        // PKCS#8 is an envelope that names the algorithm and holds the key itself. For RSA the
        // content is a PKCS#1 key, so after unwrapping both forms go through the same decoding
        // below.
        CRYPT_PRIVATE_KEY_INFO* info = nullptr;
        DWORD size = 0;
        if (!CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_PRIVATE_KEY_INFO, der.data(),
                                 static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size)) {
            wipe(der);
            return lastErrorText("the private key is not PKCS#8");
        }
        const bool isRsa = std::strcmp(info->Algorithm.pszObjId, szOID_RSA_RSA) == 0;
        if (isRsa) {
            rsa.assign(info->PrivateKey.pbData, info->PrivateKey.pbData + info->PrivateKey.cbData);
        }
        // The structure and the key bytes it points to share this one allocation of size bytes, so
        // this clears both. isRsa and rsa had to be taken from it first.
        SecureZeroMemory(info, size);
        LocalFree(info);
        wipe(der);
        if (!isRsa) {
            return "the Windows build takes RSA keys only (openssl req -newkey rsa:2048 ...)";
        }
    } else {
        rsa = std::move(der);
    }
    DWORD size = 0;
    // Without an output buffer this call just reports the size the blob needs.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY, rsa.data(),
                             static_cast<DWORD>(rsa.size()), 0, nullptr, nullptr, &size)) {
        wipe(rsa);
        return lastErrorText("the RSA private key cannot be read");
    }
    blob.resize(size);
    const BOOL decoded = CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY,
                                             rsa.data(), static_cast<DWORD>(rsa.size()), 0, nullptr, blob.data(),
                                             &size);
    wipe(rsa);
    if (!decoded) {
        wipe(blob);
        return lastErrorText("the RSA private key cannot be read");
    }
    // The second call sets size to the bytes really written, which may be fewer than the first
    // call asked for.
    blob.resize(size);
    return "";
}

// A container name no other process uses, nor another set of credentials of this one.
std::wstring containerName() {
    static std::atomic<unsigned> count{0};
    // The process id separates processes and the atomic counter separates credentials within one,
    // also when threads make them at once: process 4711 gets names ending in 4711-1, then 4711-2.
    return L"patchhost-tls-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
}

// Fills parts.store and parts.certificate, returning "" or the reason for failing. The first
// certificate in the text is taken as the server's own, so it must stand before its chain.
std::string useCertificates(TlsCredentials::Parts& parts, const std::string& text) {
    const std::vector<std::vector<BYTE>> certificates = pemBlocks(text, {"CERTIFICATE", "TRUSTED CERTIFICATE"});
    if (certificates.empty()) {
        return "certificate: no certificate in PEM form";
    }
    parts.store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (!parts.store) {
        return lastErrorText("certificate: no certificate store");
    }
    // The chain's certificates share the leaf's store, where the system looks for them.
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        PCCERT_CONTEXT added = nullptr;
        if (!CertAddEncodedCertificateToStore(parts.store, X509_ASN_ENCODING, certificates[i].data(),
                                              static_cast<DWORD>(certificates[i].size()), CERT_STORE_ADD_ALWAYS,
                                              i == 0 ? &added : nullptr)) {
            return lastErrorText(i == 0 ? "certificate: unreadable" : "certificate: a certificate of the chain is unreadable");
        }
        if (i == 0) {
            parts.certificate = added;
        }
    }
    return "";
}

// Needs parts.certificate, so useCertificates must have succeeded first. Imports the key into a
// fresh container, checks that it matches, and joins the two.
std::string useKey(TlsCredentials::Parts& parts, const std::string& text) {
    std::vector<BYTE> blob;
    if (std::string why = rsaKeyBlob(text, blob); !why.empty()) {
        return "private key: " + why;
    }
    parts.container = containerName();
    HCRYPTPROV stale = 0;
    // Process ids are reused, so an ended process may have left a container of this name, and
    // CRYPT_NEWKEYSET below would fail on it. The result is ignored, since there is normally
    // nothing to delete.
    CryptAcquireContextW(&stale, parts.container.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
    if (!CryptAcquireContextW(&parts.provider, parts.container.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                              CRYPT_NEWKEYSET)) {
        // Zero keeps the destructor from releasing a provider, or deleting a container, that this
        // call did not obtain.
        parts.provider = 0;
        wipe(blob);
        return lastErrorText("private key: no key container");
    }
    const BOOL imported =
        CryptImportKey(parts.provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &parts.key);
    wipe(blob);
    if (!imported) {
        parts.key = 0;
        return lastErrorText("private key: cannot be imported");
    }
    // The key must be the certificate's: its public half is the certificate's public key.
    DWORD size = 0;
    // Asks for the size. If it fails, size stays 0 and the test below reports a mismatch without
    // touching the empty buffer.
    CryptExportPublicKeyInfo(parts.provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, nullptr, &size);
    std::vector<BYTE> publicInfo(size);
    if (size == 0 || !CryptExportPublicKeyInfo(parts.provider, AT_KEYEXCHANGE, X509_ASN_ENCODING,
                                               reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(publicInfo.data()), &size) ||
        !CertComparePublicKeyInfo(X509_ASN_ENCODING, reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(publicInfo.data()),
                                  &parts.certificate->pCertInfo->SubjectPublicKeyInfo)) {
        return "the private key does not belong to the certificate";
    }
    // Tells the system in which container and provider to find the private key of this
    // certificate. The names must equal those used to create the container above.
    CRYPT_KEY_PROV_INFO where{};
    where.pwszContainerName = parts.container.data();
    where.pwszProvName = const_cast<wchar_t*>(MS_ENHANCED_PROV_W);
    where.dwProvType = PROV_RSA_FULL;
    where.dwKeySpec = AT_KEYEXCHANGE;
    if (!CertSetCertificateContextProperty(parts.certificate, CERT_KEY_PROV_INFO_PROP_ID, 0, &where)) {
        return lastErrorText("private key: cannot be joined to the certificate");
    }
    return "";
}

// Hands the token of an output buffer that the system allocated to output.
void takeToken(SecBuffer& buffer, std::string& output) {
    if (buffer.pvBuffer) {
        output.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        // The token was allocated by the system, so it is freed with the system's own call, after
        // its bytes are copied.
        FreeContextBuffer(buffer.pvBuffer);
        buffer.pvBuffer = nullptr;
    }
}

}  // namespace

TlsCredentials::TlsCredentials(std::unique_ptr<Parts> made) : held(std::move(made)) {}

TlsCredentials::~TlsCredentials() = default;

// Returns null with reason set on failure; parts then frees whatever was already acquired. The
// certificate step must precede the key step, which compares the key with it.
std::shared_ptr<const TlsCredentials> TlsCredentials::fromPem(const std::string& certificate,
                                                              const std::string& privateKey, std::string& reason) {
    auto parts = std::make_unique<Parts>();
    if (std::string why = useCertificates(*parts, certificate); !why.empty()) {
        reason = why;
        return nullptr;
    }
    if (std::string why = useKey(*parts, privateKey); !why.empty()) {
        reason = why;
        return nullptr;
    }
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.cCreds = 1;
    settings.paCred = &parts->certificate;
    // Sessions made from these credentials speak TLS 1.2 as the server; a client that cannot will
    // fail in handshake().
    settings.grbitEnabledProtocols = SP_PROT_TLS1_2_SERVER;
    settings.dwFlags = SCH_USE_STRONG_CRYPTO;
    TimeStamp expiry{};
    const SECURITY_STATUS status =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_INBOUND, nullptr,
                                  &settings, nullptr, nullptr, &parts->handle, &expiry);
    if (status != SEC_E_OK) {
        reason = statusText("the system's TLS does not take the certificate and key", status);
        return nullptr;
    }
    // Set after success only, so that the destructor does not free a handle that was never filled
    // in.
    parts->haveHandle = true;
    return std::shared_ptr<const TlsCredentials>(new TlsCredentials(std::move(parts)));
}

TlsSession::TlsSession(const TlsCredentials& credentials) : state(std::make_unique<State>()) {
    state->credentials = &credentials.parts();
}

TlsSession::~TlsSession() = default;

// Only stores the bytes; handshake() or read() must be called to process them. Pieces may be cut
// anywhere, since incomplete messages stay in input until the rest arrives.
void TlsSession::takeReceived(const char* bytes, std::size_t length) { state->input.append(bytes, length); }

// Feeds the received bytes to the system until they run out or the handshake ends. The caller
// sends pendingOutput() after each call, receives more on goingOn, and calls again. Once done,
// further calls return done at once.
TlsSession::Handshake TlsSession::handshake() {
    State& s = *state;
    if (s.established) {
        return Handshake::done;
    }
    while (!s.input.empty()) {
        // The empty second buffer is where the system reports bytes it did not use, by changing
        // its type to SECBUFFER_EXTRA.
        SecBuffer in[2] = {{static_cast<unsigned long>(s.input.size()), SECBUFFER_TOKEN, s.input.data()},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
        SecBuffer out[2] = {{0, SECBUFFER_TOKEN, nullptr}, {0, SECBUFFER_ALERT, nullptr}};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 2, out};
        unsigned long attributes = 0;
        // The first call passes no context and has one created in s.context; later calls pass that
        // one and continue it.
        const SECURITY_STATUS status = AcceptSecurityContext(
            const_cast<CredHandle*>(&s.credentials->handle), s.haveContext ? &s.context : nullptr, &inDesc,
            kContextRequest, SECURITY_NATIVE_DREP, &s.context, &outDesc, &attributes, nullptr);
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || (FAILED(status) && out[0].pvBuffer)) {
            s.haveContext = true;
        }
        // Taken before the status is examined, so that an alert produced by a failing handshake
        // also reaches output and can be sent.
        takeToken(out[0], s.output);
        takeToken(out[1], s.output);
        // Nothing was consumed: input stays whole and is presented again, longer, on the next
        // call.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            return Handshake::goingOn;
        }
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            s.failure = statusText("the handshake failed", status);
            return Handshake::failed;
        }
        // The unused bytes are the tail of input. With 300 bytes given and 120 reported as extra,
        // the first 180 are erased. What follows the client's last handshake message is thus kept
        // for read().
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer <= s.input.size()) {
            s.input.erase(0, s.input.size() - in[1].cbBuffer);
        } else {
            s.input.clear();
        }
        if (status == SEC_E_OK) {
            if (QueryContextAttributesW(&s.context, SECPKG_ATTR_STREAM_SIZES, &s.sizes) != SEC_E_OK) {
                s.failure = "the handshake ended without record sizes";
                return Handshake::failed;
            }
            s.established = true;
            return Handshake::done;
        }
    }
    return Handshake::goingOn;
}

// Returns the number of bytes copied, 0 when more received bytes are needed, kPeerClosed when the
// client ended the TLS session, or -1 on failure or before the handshake is done. length must not
// be negative, as it is cast to an unsigned size.
int TlsSession::read(char* buffer, int length) {
    State& s = *state;
    if (!s.established) {
        return -1;
    }
    // Bytes left from an earlier record are served first. The loop also passes over records
    // without data, which would otherwise look like a need for more input.
    while (s.plain.empty()) {
        if (s.input.empty()) {
            return 0;
        }
        SecBuffer pieces[4] = {{static_cast<unsigned long>(s.input.size()), SECBUFFER_DATA, s.input.data()},
                               {0, SECBUFFER_EMPTY, nullptr},
                               {0, SECBUFFER_EMPTY, nullptr},
                               {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, pieces};
        // Decrypts in place: the resulting data piece points into input, so it must be copied to
        // plain before input is replaced.
        const SECURITY_STATUS status = DecryptMessage(&s.context, &desc, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            return 0;
        }
        if (status == SEC_I_CONTEXT_EXPIRED) {
            return kPeerClosed;
        }
        if (status != SEC_E_OK) {
            s.failure = status == SEC_I_RENEGOTIATE ? "the client asked for a new handshake, which is not served"
                                                    : statusText("a record could not be decrypted", status);
            return -1;
        }
        std::string extra;
        for (const SecBuffer& piece : pieces) {
            if (piece.BufferType == SECBUFFER_DATA) {
                s.plain.append(static_cast<const char*>(piece.pvBuffer), piece.cbBuffer);
            } else if (piece.BufferType == SECBUFFER_EXTRA) {
                // Counted from the end: with 250 bytes of input and 50 extra, the copy starts at
                // offset 200. It goes to a separate string because the source is input itself.
                extra.assign(s.input.data() + (s.input.size() - piece.cbBuffer), piece.cbBuffer);
            }
        }
        s.input = std::move(extra);
    }
    // A record larger than the buffer is handed out over several calls: 10000 bytes read with
    // length 4096 come as 4096, 4096 and 1808.
    const std::size_t n = std::min<std::size_t>(s.plain.size(), static_cast<std::size_t>(length));
    std::memcpy(buffer, s.plain.data(), n);
    s.plain.erase(0, n);
    return static_cast<int>(n);
}

// Encrypts into output without sending anything. A length of 0 adds no record and succeeds.
bool TlsSession::write(const char* bytes, std::size_t length) {
    State& s = *state;
    if (!s.established) {
        return false;
    }
    while (length > 0) {
        // Splits by the largest message of a record: if that is 16384, then 40000 bytes become
        // 16384, 16384 and 7232.
        const std::size_t part = std::min<std::size_t>(length, s.sizes.cbMaximumMessage);
        const std::size_t at = s.output.size();
        s.output.resize(at + s.sizes.cbHeader + part + s.sizes.cbTrailer);
        // Taken after the resize, which may move the string's storage.
        char* record = s.output.data() + at;
        std::memcpy(record + s.sizes.cbHeader, bytes, part);
        SecBuffer pieces[4] = {{s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record},
                               {static_cast<unsigned long>(part), SECBUFFER_DATA, record + s.sizes.cbHeader},
                               {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + s.sizes.cbHeader + part},
                               {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, pieces};
        const SECURITY_STATUS status = EncryptMessage(&s.context, 0, &desc, 0);
        if (status != SEC_E_OK) {
            // Drops the unfinished record; complete records from earlier rounds stay in output.
            s.output.resize(at);
            s.failure = statusText("a record could not be encrypted", status);
            return false;
        }
        // The trailer may turn out shorter than the space reserved, so the sizes reported back
        // decide where the record ends. Bytes left behind it would be read by the client as the
        // start of the next record.
        s.output.resize(at + pieces[0].cbBuffer + pieces[1].cbBuffer + pieces[2].cbBuffer);
        bytes += part;
        length -= part;
    }
    return true;
}

// Appends the closing alert to output, which the caller still has to send. Without a context there
// is no session to close.
void TlsSession::closeNotify() {
    State& s = *state;
    if (!s.haveContext) {
        return;
    }
    DWORD kind = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof kind, SECBUFFER_TOKEN, &kind};
    SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
    // This only marks the context for shutdown; the AcceptSecurityContext call below, given no
    // input, then produces the alert itself.
    if (ApplyControlToken(&s.context, &controlDesc) != SEC_E_OK) {
        return;
    }
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    unsigned long attributes = 0;
    AcceptSecurityContext(const_cast<CredHandle*>(&s.credentials->handle), &s.context, nullptr, kContextRequest,
                          SECURITY_NATIVE_DREP, &s.context, &outDesc, &attributes, nullptr);
    takeToken(out, s.output);
}

// A view into output, not a copy: calls that add output or clear it make it invalid.
std::string_view TlsSession::pendingOutput() const { return state->output; }

// Drops the whole of output, so it is to be called once all of it has been sent, with nothing
// added in between.
void TlsSession::outputSent() { state->output.clear(); }

// Empty if no failure was recorded, which includes a read() or write() refused because the
// handshake is not done.
std::string TlsSession::failure() const { return state->failure; }

}  // namespace platform
