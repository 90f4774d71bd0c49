// The HTTP client component: a blocking HTTP/1.1 GET of a URL into a stream, with work
// notices for the body, cookies held for later requests, and its stored settings.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "Classes.h"
#include "IdComponent.h"
#include "IdCookies.h"

enum class THTTPOption { hoInProcessAuth, hoForceEncodeParams, hoNoProtocolErrorException };

struct TIdHTTPRequest {
    std::string Accept = "text/html, */*";
    std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // A GET sends no body, and so never a Content-Length, whatever this holds.
    int64_t ContentLength = -1;
    // Without a user name there are no credentials to send either way.
    bool BasicAuthentication = false;
};

// Without a proxy server's name, requests go straight to the server.
struct TIdProxyConnectionInfo {
    bool BasicAuthentication = false;
    int ProxyPort = 0;
};

class TIdHTTP : public TComponent {
public:
    static constexpr const char* ClassName = "TIdHTTP";
    explicit TIdHTTP(TComponent* owner);

    // Fetches "http://host[:port]/path" and writes the body of a 2xx answer into dest from
    // its position on (under an announced length, dest is first extended by that length).
    // The work events are raised on the calling thread with this as sender. Throws:
    // EIdHTTPProtocolException (any final status outside 2xx; message: the status line),
    // EIdSocketError, EIdConnectTimeout, EIdReadTimeout, EIdConnClosedGracefully (a close
    // before the answer is whole, or short of its announced length: dest then keeps what
    // came), EIdException (a URL that is not plain http, a malformed answer), the EOSError
    // of a stream that cannot be extended, and whatever the event handlers throw.
    void Get(const std::string& url, TStream& dest);

    // The stored settings of the form description; anything else goes to the base.
    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;

    TIdHTTPRequest Request;
    TIdProxyConnectionInfo ProxyParams;
    bool AllowCookies = true;
    // Stored only: redirects are never followed and an error status always throws.
    std::set<THTTPOption> HTTPOptions{THTTPOption::hoForceEncodeParams};
    int ConnectTimeout = 120000;  // ms; 0: no limit
    int ReadTimeout = 120000;     // ms without a byte; 0: no limit


private:
    struct TUrl {
        std::string host;
        uint16_t port = 80;
        std::string path;  // from the first '/', query included
    };
    class TEvents;

    TIdCookieJar cookies_;

    static TUrl ParseUrl(const std::string& url);
    std::string RequestText(const TUrl& url) const;
};
