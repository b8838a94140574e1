#pragma once

// The first flight of a TLS handshake, for the clients that open a TLS connection to
// tolvane-web and then leave it waiting.

#include <openssl/ssl.h>

#include <string>

namespace tolvane::testing {

inline std::string tlsHello()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_connect(ssl);
    std::string hello(std::size_t(BIO_ctrl_pending(out)), '\0');
    BIO_read(out, hello.data(), int(hello.size()));
    SSL_free(ssl);
    SSL_CTX_free(context);
    return hello;
}

}  // namespace tolvane::testing
