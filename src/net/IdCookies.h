// The HTTP client's cookies, held in memory: kept from Set-Cookie headers by host and
// path, sent back as one Cookie header. Portable: the clock is passed in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TIdCookieJar {
public:
    // Takes one Set-Cookie value of an answer to a request for host and path (without the
    // query), at now (seconds since 1970, UTC). A cookie whose name, domain and path are
    // those of a held one replaces it; Max-Age <= 0 or an Expires in the past removes it.
    // Malformed values and domains foreign to host are ignored. Never throws but bad_alloc.
    void Store(const std::string& host, const std::string& path, const std::string& setCookie, int64_t now);

    // The value of the Cookie header for a plain-HTTP request to host and path at now:
    // "a=1; b=2", longer paths first, then oldest first; empty when no cookie applies.
    std::string Header(const std::string& host, const std::string& path, int64_t now) const;

    // A date of a cookie's Expires attribute, in seconds since 1970 (UTC); false when unreadable.
    static bool ParseDate(const std::string& text, int64_t& seconds);

private:
    struct TCookie {
        std::string name, value, domain, path;
        bool hostOnly = true;
        bool secure = false;
        bool expires = false;
        int64_t expiry = 0;
        uint64_t created = 0;
    };
    std::vector<TCookie> cookies_;
    uint64_t serial_ = 0;
};
