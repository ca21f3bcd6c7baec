#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

/// An MD5 digest fed in pieces. Not copyable; one thread at a time.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(const void* data, size_t n);
    /// 32 lower-case hex digits, two per byte in digest order; empty (and an error line)
    /// when the digest could not be made.
    std::string FinalHex();

    /// The digest of one block of bytes.
    static std::string Hex(const void* data, size_t n);

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_ctx;
    bool m_ok = false;
};
