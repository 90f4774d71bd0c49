// Cookies by domain and path, with the matching rules of today's browsers minus the
// public-suffix list (a domain without an inner dot is refused instead).
#include "IdCookies.h"

#include <algorithm>
#include <limits>

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string s) {
    for (char& c : s) c = Lower(c);
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// The size test comes first because the subtraction would wrap for a string shorter than its
// ending.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsIPv4(const std::string& host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

bool DomainMatches(const std::string& host, const std::string& domain) {
    return host == domain || (!IsIPv4(host) && EndsWith(host, "." + domain));
}

// "/shop" covers "/shop" and "/shop/cart" but not "/shopping". cookiePath must not be empty,
// because back() is called on it; Store always sets a path that starts with a slash.
bool PathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The folder of the request's path, where a cookie without Path applies.
std::string DefaultPath(const std::string& path) {
    // "/a/b.html" gives "/a", and "/a" gives "/".
    if (path.empty() || path[0] != '/') return "/";
    const std::size_t last = path.rfind('/');
    return last == 0 ? "/" : path.substr(0, last);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits (between min and max of them) of token, as a number; false when too few or too many.
bool Digits(const std::string& token, std::size_t& at, std::size_t min, std::size_t max, int& value) {
    // A failed call may already have moved at past some digits, so a caller that tries the token
    // again must reset it.
    std::size_t n = 0;
    value = 0;
    while (at < token.size() && IsDigit(token[at])) {
        if (++n > max) return false;
        value = value * 10 + (token[at++] - '0');
    }
    return n >= min;
}

// The colon (0x3A) is left out so that a time stays one token, while the hyphen is in, so
// "06-Nov-94" falls into three.
bool IsDateDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Days from 1 January 1970 in the Gregorian calendar. The year is counted from March, which puts
// the leap day last: 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 584388
// + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// month must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// Each token fills the first field still open that it fits, tried as time, day, month, year;
// tokens that fit none, such as weekday or zone, are passed over. "Sun, 06 Nov 1994 08:49:37 GMT"
// gives 784111777. On failure seconds is left untouched.
bool TIdCookieJar::ParseDate(const std::string& text, int64_t& seconds) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        const std::string token = text.substr(start, i - start);
        if (token.empty()) continue;
        std::size_t at = 0;
        int h, mi, s;
        // The parts go into locals first, so a token that breaks off halfway leaves the time
        // unset.
        if (!haveTime && Digits(token, at, 1, 2, h) && at < token.size() && token[at++] == ':' &&
            Digits(token, at, 1, 2, mi) && at < token.size() && token[at++] == ':' && Digits(token, at, 1, 2, s)) {
            haveTime = true;
            hour = h, minute = mi, second = s;
            continue;
        }
        // The time attempt may have moved at, so the token is read again from its start.
        at = 0;
        int n;
        if (!haveDay && Digits(token, at, 1, 2, n) && (at == token.size() || !IsDigit(token[at]))) {
            haveDay = true;
            day = n;
            continue;
        }
        // Three letters decide, so "November" counts as "Nov".
        if (!haveMonth && token.size() >= 3) {
            const std::string m = LowerCopy(token.substr(0, 3));
            const auto found = std::find_if(std::begin(months), std::end(months), [&](const char* x) { return m == x; });
            if (found != std::end(months)) {
                haveMonth = true;
                month = static_cast<int>(found - std::begin(months)) + 1;
                continue;
            }
        }
        at = 0;
        if (!haveYear && Digits(token, at, 2, 4, n)) {
            haveYear = true;
            year = n;
        }
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear) return false;
    // Two-digit years: 94 becomes 1994 and 25 becomes 2025.
    if (year >= 70 && year <= 99) year += 1900;
    if (year >= 0 && year <= 69) year += 2000;
    // The month needs no test, since it came from the table. A leap second (60) is refused.
    if (year < 1601 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return false;
    // The time is taken as UTC whatever zone the text names.
    seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// now is in seconds since 1970, the scale of ParseDate. An unusable attribute is skipped and the
// cookie kept, but a missing name or an unacceptable Domain drops the whole cookie without notice.
void TIdCookieJar::Store(const std::string& host, const std::string& path, const std::string& setCookie, int64_t now) {
    TCookie c;
    std::size_t semi = setCookie.find(';');
    const std::string pair = setCookie.substr(0, semi);
    // The first equals sign splits the pair, so the value may contain more of them.
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos) return;
    c.name = Trim(pair.substr(0, eq));
    c.value = Trim(pair.substr(eq + 1));
    if (c.name.empty()) return;

    const std::string requestHost = LowerCopy(host);
    c.domain = requestHost;
    c.path = DefaultPath(path);
    // haveMaxAge lets Max-Age win over Expires in either order. gone marks a cookie that is to be
    // deleted instead of stored.
    bool haveMaxAge = false, gone = false;
    while (semi != std::string::npos) {
        const std::size_t next = setCookie.find(';', semi + 1);
        const std::string attr = setCookie.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
        semi = next;
        const std::size_t aeq = attr.find('=');
        const std::string key = LowerCopy(Trim(attr.substr(0, aeq)));
        const std::string value = aeq == std::string::npos ? std::string() : Trim(attr.substr(aeq + 1));
        if (key == "max-age") {
            std::size_t at = value.size() > 0 && value[0] == '-' ? 1 : 0;
            if (at == value.size() || value.find_first_not_of("0123456789", at) != std::string::npos) continue;
            haveMaxAge = true;
            // Zero or a negative age means delete now.
            if (at == 1 || value.find_first_not_of('0') == std::string::npos) {
                gone = true;
            } else {
                gone = false;
                // Beyond a hundred years is as good as never.
                const int64_t limit = int64_t{100} * 365 * 86400;
                int64_t secs = 0;
                // Stopping once the limit is passed keeps a long row of digits from overflowing
                // secs.
                for (; at < value.size() && secs <= limit; ++at) secs = secs * 10 + (value[at] - '0');
                c.expires = true;
                c.expiry = now + std::min(secs, limit);
            }
        } else if (key == "expires" && !haveMaxAge) {
            int64_t when;
            if (!ParseDate(value, when)) continue;
            c.expires = true;
            c.expiry = when;
            gone = when <= now;
        } else if (key == "domain" && !value.empty()) {
            std::string domain = LowerCopy(value);
            if (domain[0] == '.') domain.erase(0, 1);
            if (domain.empty()) continue;
            if (!DomainMatches(requestHost, domain)) return;
            // "com" or "example": too wide to be one site's.
            if (domain != requestHost && domain.find('.') == std::string::npos) return;
            c.domain = domain;
            c.hostOnly = false;
        } else if (key == "path") {
            c.path = !value.empty() && value[0] == '/' ? value : DefaultPath(path);
        } else if (key == "secure") {
            c.secure = true;
        }
    }

    // Name, domain and path together identify a cookie, so hostOnly is simply replaced along with
    // the rest.
    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const TCookie& held) {
        return held.name == c.name && held.domain == c.domain && held.path == c.path;
    });
    if (gone) {
        if (same != cookies_.end()) cookies_.erase(same);
        return;
    }
    if (same != cookies_.end()) {
        // An updated cookie keeps its serial and with it its place in Header's order.
        c.created = same->created;
        *same = c;
    } else {
        c.created = ++serial_;
        cookies_.push_back(c);
    }
}

// Expired cookies are passed over but stay in the jar. The result is empty when nothing matches.
std::string TIdCookieJar::Header(const std::string& host, const std::string& path, int64_t now) const {
    const std::string requestHost = LowerCopy(host);
    const std::string requestPath = path.empty() ? "/" : path;
    std::vector<const TCookie*> chosen;
    for (const TCookie& c : cookies_) {
        // A cookie is already dead in the second it expires, the same limit Store applies to
        // Expires.
        if (c.expires && c.expiry <= now) continue;
        if (c.secure) continue;  // plain HTTP only
        if (c.hostOnly ? requestHost != c.domain : !DomainMatches(requestHost, c.domain)) continue;
        if (!PathMatches(requestPath, c.path)) continue;
        chosen.push_back(&c);
    }
    // Longer paths go first, so a cookie for "/shop" precedes one of the same name for "/"; equal
    // lengths go oldest first.
    std::stable_sort(chosen.begin(), chosen.end(), [](const TCookie* a, const TCookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    for (const TCookie* c : chosen) {
        if (!header.empty()) header += "; ";
        header += c->name + "=" + c->value;
    }
    return header;
}
