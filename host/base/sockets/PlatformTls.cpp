// TLS on OpenSSL: one server context for the certificate and key, and per connection an SSL
// object between two memory buffers, filled and emptied by the caller's socket calls.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>

#include "PlatformTls.h"

namespace platform {

struct TlsCredentials::Parts {
    SSL_CTX* context = nullptr;
    ~Parts() { SSL_CTX_free(context); }
};

struct TlsSession::State {
    SSL* ssl = nullptr;
    BIO* fromPeer = nullptr;  // owned by ssl
    BIO* toPeer = nullptr;    // owned by ssl
    std::string output;
    std::string failure;
    ~State() { SSL_free(ssl); }
};

namespace {

// The library's reason for the last error of this thread ("no start line", "wrong version
// number"), or fallback when it has none.
std::string libraryReason(const char* fallback) {
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    return reason ? reason : fallback;
}

// A memory buffer over text, read only.
struct TextBuffer {
    BIO* bio;
    explicit TextBuffer(const std::string& text)
        : bio(BIO_new_mem_buf(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX)))) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { BIO_free(bio); }
};

// A key under a pass phrase is refused rather than asked for: the server starts unattended.
int noPassPhrase(char*, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

// The certificate and the chain after it; "" or why not.
std::string useCertificates(SSL_CTX* context, const std::string& text) {
    TextBuffer buffer(text);
    X509* leaf = PEM_read_bio_X509_AUX(buffer.bio, nullptr, nullptr, nullptr);
    if (!leaf) {
        if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos &&
            text.find("-----BEGIN TRUSTED CERTIFICATE-----") == std::string::npos) {
            ERR_clear_error();
            return "no certificate in PEM form";
        }
        return "the certificate is unreadable (" + libraryReason("unreadable") + ")";
    }
    const int used = SSL_CTX_use_certificate(context, leaf);
    X509_free(leaf);
    if (used != 1) {
        return "the certificate cannot be used (" + libraryReason("refused") + ")";
    }
    while (X509* next = PEM_read_bio_X509(buffer.bio, nullptr, nullptr, nullptr)) {
        if (SSL_CTX_add0_chain_cert(context, next) != 1) {
            X509_free(next);
            return "a certificate of the chain cannot be used (" + libraryReason("refused") + ")";
        }
    }
    // The end of the text ends the chain; any other error is one.
    const unsigned long last = ERR_peek_last_error();
    if (last != 0 && ERR_GET_REASON(last) != PEM_R_NO_START_LINE) {
        return "a certificate of the chain is unreadable (" + libraryReason("unreadable") + ")";
    }
    ERR_clear_error();
    return "";
}

std::string useKey(SSL_CTX* context, const std::string& text) {
    TextBuffer buffer(text);
    bool passPhraseAsked = false;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(buffer.bio, nullptr, noPassPhrase, &passPhraseAsked);
    if (!key) {
        if (passPhraseAsked) {
            ERR_clear_error();
            return "it is locked by a pass phrase; give it without one (openssl pkey -in KEY -out "
                   "PLAIN-KEY)";
        }
        if (text.find("PRIVATE KEY-----") == std::string::npos) {
            ERR_clear_error();
            return "no private key in PEM form";
        }
        return "the private key is unreadable (" + libraryReason("unreadable") + ")";
    }
    const int used = SSL_CTX_use_PrivateKey(context, key);
    EVP_PKEY_free(key);
    if (used != 1) {
        if (ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH) {
            ERR_clear_error();
            return "it is not the key of the certificate";
        }
        return "the private key cannot be used (" + libraryReason("refused") + ")";
    }
    if (SSL_CTX_check_private_key(context) != 1) {
        ERR_clear_error();
        return "it is not the key of the certificate";
    }
    return "";
}

// Moves what the session wrote for the peer to the output the caller sends.
void collectOutput(TlsSession::State& state) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(state.toPeer, &data);
    if (length > 0) {
        state.output.append(data, static_cast<std::size_t>(length));
        (void)BIO_reset(state.toPeer);
    }
}

}  // namespace

TlsCredentials::TlsCredentials(std::unique_ptr<Parts> made) : held(std::move(made)) {}

TlsCredentials::~TlsCredentials() = default;

std::shared_ptr<const TlsCredentials> TlsCredentials::fromPem(const std::string& certificate,
                                                              const std::string& privateKey,
                                                              std::string& reason) {
    ERR_clear_error();
    auto parts = std::make_unique<Parts>();
    parts->context = SSL_CTX_new(TLS_server_method());
    if (!parts->context) {
        reason = "no TLS context (" + libraryReason("out of memory") + ")";
        return nullptr;
    }
    SSL_CTX* context = parts->context;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A connection carries one request: a renegotiation would only be another handshake to pay.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // One ticket lets a client resume with its next connection (the live page polls with one
    // connection a request), sparing the certificate's signature; it takes one at a time.
    SSL_CTX_set_num_tickets(context, 1);
    if (std::string why = useCertificates(context, certificate); !why.empty()) {
        reason = "certificate: " + why;
        return nullptr;
    }
    if (std::string why = useKey(context, privateKey); !why.empty()) {
        reason = "private key: " + why;
        return nullptr;
    }
    return std::shared_ptr<const TlsCredentials>(new TlsCredentials(std::move(parts)));
}

TlsSession::TlsSession(const TlsCredentials& credentials) : state(std::make_unique<State>()) {
    state->ssl = SSL_new(credentials.parts().context);
    state->fromPeer = BIO_new(BIO_s_mem());
    state->toPeer = BIO_new(BIO_s_mem());
    if (!state->ssl || !state->fromPeer || !state->toPeer) {
        BIO_free(state->fromPeer);
        BIO_free(state->toPeer);
        SSL_free(state->ssl);
        state->ssl = nullptr;
        state->failure = "no TLS session (out of memory)";
        return;
    }
    // An empty buffer means "more to come", not the end of the stream: the caller tells the end.
    BIO_set_mem_eof_return(state->fromPeer, -1);
    SSL_set_bio(state->ssl, state->fromPeer, state->toPeer);
    SSL_set_accept_state(state->ssl);
}

TlsSession::~TlsSession() = default;

void TlsSession::takeReceived(const char* bytes, std::size_t length) {
    while (state->ssl && length > 0) {
        const int part = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
        if (BIO_write(state->fromPeer, bytes, part) != part) {
            return;  // out of memory: the next step fails for want of the bytes
        }
        bytes += part;
        length -= static_cast<std::size_t>(part);
    }
}

TlsSession::Handshake TlsSession::handshake() {
    if (!state->ssl) {
        return Handshake::failed;
    }
    ERR_clear_error();
    const int result = SSL_do_handshake(state->ssl);
    collectOutput(*state);
    if (result == 1) {
        return Handshake::done;
    }
    if (SSL_get_error(state->ssl, result) == SSL_ERROR_WANT_READ) {
        return Handshake::goingOn;
    }
    state->failure = libraryReason("the handshake failed");
    return Handshake::failed;
}

int TlsSession::read(char* buffer, int length) {
    if (!state->ssl) {
        return -1;
    }
    ERR_clear_error();
    const int result = SSL_read(state->ssl, buffer, length);
    collectOutput(*state);
    if (result > 0) {
        return result;
    }
    switch (SSL_get_error(state->ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return 0;
        case SSL_ERROR_ZERO_RETURN:
            return kPeerClosed;
        default:
            state->failure = libraryReason("a read failed");
            return -1;
    }
}

bool TlsSession::write(const char* bytes, std::size_t length) {
    if (!state->ssl) {
        return false;
    }
    while (length > 0) {
        ERR_clear_error();
        const int part = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
        const int result = SSL_write(state->ssl, bytes, part);
        collectOutput(*state);
        if (result <= 0) {
            state->failure = libraryReason("a write failed");
            return false;
        }
        bytes += result;
        length -= static_cast<std::size_t>(result);
    }
    return true;
}

void TlsSession::closeNotify() {
    if (state->ssl) {
        ERR_clear_error();
        (void)SSL_shutdown(state->ssl);  // 0: this side's alert is written, the peer's may follow
        ERR_clear_error();
        collectOutput(*state);
    }
}

std::string_view TlsSession::pendingOutput() const { return state->output; }

void TlsSession::outputSent() { state->output.clear(); }

std::string TlsSession::failure() const { return state->failure; }

}  // namespace platform
