/*
 * Feeds bytes through an OpenSSL digest context and spells the result in hex. A failure in any
 * step clears m_ok, which turns later updates into no-ops and makes FinalHex return the empty
 * text, so callers need to test only that.
 */
#include "startup/release/Md5.h"

#include <array>

#include <openssl/evp.h>

#include "engine/log/Log.h"

void Md5::Free::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

Md5::Md5() : m_ctx(EVP_MD_CTX_new()) {
    m_ok = m_ctx != nullptr && EVP_DigestInit_ex(m_ctx.get(), EVP_md5(), nullptr) == 1;
}

Md5::~Md5() = default;

void Md5::Update(const void* data, size_t n) {
    // Skipping empty pieces means a null pointer with n of 0 is not passed to OpenSSL.
    if (m_ok && n > 0) {
        m_ok = EVP_DigestUpdate(m_ctx.get(), data, n) == 1;
    }
}

std::string Md5::FinalHex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_ctx.get(), digest.data(), &length) != 1) {
        engine::Log::Error("EncryptTool: the MD5 digest is not available");
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so byte 0x3f becomes "3f".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string Md5::Hex(const void* data, size_t n) {
    Md5 md5;
    md5.Update(data, n);
    return md5.FinalHex();
}
