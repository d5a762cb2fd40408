/*
 * Defines a few libcrypto functions itself and forwards each to the real one, found by name in a
 * library opened at first use. A wrapper looks up its target through resolve, which gets the
 * handle from library, and keeps the pointer for later calls. When the library or a function is
 * absent, the wrappers return 0 or null, which callers have to check as they would with OpenSSL
 * itself.
 */
#include "common/CryptoLibrary.h"

#include "common/Log.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

#include <dlfcn.h>
#include <string.h>

namespace corvane {

namespace {

constexpr const char* libraryName = "libcrypto.so.3";

void* library() noexcept
{
    // Initialised once, even when threads race for it. A failed load is remembered too, so it is
    // logged once and not tried again. The handle stays open because the wrappers keep pointers
    // into the library.
    static void* const handle = [] {
        // RTLD_NOW makes unresolved symbols fail here rather than in a later call, and RTLD_LOCAL
        // keeps the library's names out of the lookups of others.
        void* loaded = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!loaded) {
            const char* why = ::dlerror();
            systemLog(std::string("Corvane: ") + libraryName + " could not be loaded: " + (why ? why : "unknown"));
        }
        return loaded;
    }();
    return handle;
}

// The library's function of that name, null when there is none.
template <typename Function>
Function* resolve(const char* name) noexcept
{
    void* const handle = library();
    // Searches the library's own handle: a lookup in the default scope could find the wrapper of
    // the same name and make it call itself.
    void* const symbol = handle ? ::dlsym(handle, name) : nullptr;
    // Silent without a handle, since library has already logged that.
    if (handle && !symbol)
        systemLog(std::string("Corvane: ") + libraryName + " has no " + name);
    return reinterpret_cast<Function*>(symbol);
}

} // namespace

bool cryptoLibraryLoaded() noexcept
{
    // RTLD_NOLOAD only asks, whereas library() would load it. A successful answer still adds a
    // reference, which the dlclose gives back.
    void* const loaded = ::dlopen(libraryName, RTLD_NOW | RTLD_NOLOAD);
    if (loaded)
        ::dlclose(loaded);
    return loaded != nullptr;
}

} // namespace corvane

// The definitions, with the declarations of OpenSSL's own headers.
#define CORVANE_CRYPTO_FUNCTION(name) static auto* const real = corvane::resolve<decltype(name)>(#name)

int RAND_bytes(unsigned char* buf, int num)
{
    CORVANE_CRYPTO_FUNCTION(RAND_bytes);
    return real ? real(buf, num) : 0;
}

void OPENSSL_cleanse(void* ptr, size_t len)
{
    CORVANE_CRYPTO_FUNCTION(OPENSSL_cleanse);
    // Nothing is returned that could report a failure, so the wipe is done here instead, with a
    // call the compiler may not drop.
    if (real)
        real(ptr, len);
    else
        ::explicit_bzero(ptr, len);
}

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void)
{
    CORVANE_CRYPTO_FUNCTION(EVP_CIPHER_CTX_new);
    return real ? real() : nullptr;
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx)
{
    CORVANE_CRYPTO_FUNCTION(EVP_CIPHER_CTX_free);
    // Without the library EVP_CIPHER_CTX_new returned null, so there is nothing to free.
    if (real)
        real(ctx);
}

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr)
{
    CORVANE_CRYPTO_FUNCTION(EVP_CIPHER_CTX_ctrl);
    return real ? real(ctx, type, arg, ptr) : 0;
}

const EVP_CIPHER* EVP_aes_256_gcm(void)
{
    CORVANE_CRYPTO_FUNCTION(EVP_aes_256_gcm);
    return real ? real() : nullptr;
}

// EVP_EncryptInit_ex, EVP_EncryptUpdate and EVP_EncryptFinal_ex, and the same three of Decrypt.
#define CORVANE_CIPHER_STEPS(Direction)                                                                               \
    int EVP_##Direction##Init_ex(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,                         \
                                 const unsigned char* key, const unsigned char* iv)                                   \
    {                                                                                                                 \
        CORVANE_CRYPTO_FUNCTION(EVP_##Direction##Init_ex);                                                            \
        return real ? real(ctx, cipher, impl, key, iv) : 0;                                                           \
    }                                                                                                                 \
    int EVP_##Direction##Update(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl) \
    {                                                                                                                 \
        CORVANE_CRYPTO_FUNCTION(EVP_##Direction##Update);                                                             \
        return real ? real(ctx, out, outl, in, inl) : 0;                                                              \
    }                                                                                                                 \
    int EVP_##Direction##Final_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl)                                 \
    {                                                                                                                 \
        CORVANE_CRYPTO_FUNCTION(EVP_##Direction##Final_ex);                                                           \
        return real ? real(ctx, out, outl) : 0;                                                                       \
    }

// These expand to six functions at global scope. They take C linkage from OpenSSL's declarations,
// so the calls in Crypto.cpp link to them.
CORVANE_CIPHER_STEPS(Encrypt)
CORVANE_CIPHER_STEPS(Decrypt)
