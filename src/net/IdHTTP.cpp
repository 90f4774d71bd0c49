// The HTTP client: builds the request, sends it over a fresh connection and hands the
// answer to the portable reader, turning its notices into the component's events.
#include "IdHTTP.h"

#include <ctime>

#include "HttpAnswer.h"
#include "IdException.h"
#include "IdSocket.h"

namespace {

// Without a '?' find returns npos and substr keeps the whole path; "/a/b?x=1" becomes "/a/b", the
// form the cookie jar expects.
std::string PathOnly(const std::string& path) { return path.substr(0, path.find('?')); }

// Header names are case-insensitive; only ASCII letters are folded, so the result does not depend
// on the locale.
bool IsSetCookie(const std::string& name) {
    static const char want[] = "set-cookie";
    // sizeof counts the terminating null, hence the minus one: only names of 10 characters go on
    // to the loop, which keeps want[i] in range.
    if (name.size() != sizeof want - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != want[i]) return false;
    }
    return true;
}

// The destination from where it stands: sizes are counted from there.
class TStreamSink : public IBodySink {
public:
    // The start is taken at construction, so the sink has to be made before any of the body is
    // written.
    explicit TStreamSink(TStream& dest) : dest_(dest), start_(dest.Position()) {}
    void Write(const char* data, std::size_t count) override { dest_.Write(data, count); }
    // With dest at 100 and a size of 500, dest is set to 600, so what stood before the body is
    // kept.
    void SetSize(int64_t size) override { dest_.SetSize(start_ + size); }

private:
    TStream& dest_;
    int64_t start_;
};

}  // namespace

// Links the answer reader to the component: cookies go into the jar, work notices to the handlers
// that are assigned. It holds references only, so the component and the URL must outlive it.
class TIdHTTP::TEvents : public IAnswerEvents {
public:
    TEvents(TIdHTTP& http, const TUrl& url) : http_(http), url_(url) {}

    void Head(const THttpAnswerHead& head) override {
        if (!http_.AllowCookies) return;
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        // An answer may carry several Set-Cookie headers; each is stored by itself, all with the
        // same time.
        for (const THttpHeader& h : head.headers)
            if (IsSetCookie(h.name)) http_.cookies_.Store(url_.host, PathOnly(url_.path), h.value, now);
    }
    void WorkBegin(int64_t announced) override {
        if (http_.OnWorkBegin) http_.OnWorkBegin(&http_, wmRead, announced);
    }
    void Work(int64_t count) override {
        if (http_.OnWork) http_.OnWork(&http_, wmRead, count);
    }
    void WorkEnd() override {
        if (http_.OnWorkEnd) http_.OnWorkEnd(&http_, wmRead);
    }

private:
    TIdHTTP& http_;
    const TUrl& url_;
};

TIdHTTP::TIdHTTP(TComponent* owner) : TComponent(owner) {}

TIdHTTP::TUrl TIdHTTP::ParseUrl(const std::string& url) {
    static const std::string scheme = "http://";
    std::string lower = url.substr(0, scheme.size());
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower != scheme) throw EIdException("Only http:// URLs can be fetched: " + url);
    std::string rest = url.substr(scheme.size());
    // A fragment is meant for the client alone and is not part of a request, so it goes before the
    // path is cut out.
    rest = rest.substr(0, rest.find('#'));
    // A query may follow the host directly, so '?' ends the authority as '/' does; the path then
    // gets its leading '/' below.
    const std::size_t pathAt = rest.find_first_of("/?");
    std::string authority = rest.substr(0, pathAt);
    TUrl u;
    u.path = pathAt == std::string::npos ? "/" : rest.substr(pathAt);
    if (u.path[0] == '?') u.path = "/" + u.path;
    authority = authority.substr(authority.rfind('@') + 1);  // credentials in a URL are not sent
    const std::size_t colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        long n = 0;
        // The order matters: at most five digits reach stol, so it can neither fail nor overflow,
        // and n is set before its range is tested. "host:", "host:0" and "host:65536" are all
        // refused.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            (n = std::stol(port)) < 1 || n > 65535)
            throw EIdException("Invalid port in URL: " + url);
        u.port = static_cast<uint16_t>(n);
    }
    if (u.host.empty()) throw EIdException("No host in URL: " + url);
    return u;
}

// Lines with an empty setting are left out altogether. The jar is asked anew for each request, so
// expired cookies are judged by the current time.
std::string TIdHTTP::RequestText(const TUrl& url) const {
    std::string text = "GET " + url.path + " HTTP/1.1\r\n";
    // The default port is left out; port 8080 gives "Host: name:8080".
    text += "Host: " + url.host + (url.port != 80 ? ":" + std::to_string(url.port) : std::string()) + "\r\n";
    if (!Request.Accept.empty()) text += "Accept: " + Request.Accept + "\r\n";
    if (!Request.UserAgent.empty()) text += "User-Agent: " + Request.UserAgent + "\r\n";
    if (AllowCookies) {
        const std::string cookie =
            cookies_.Header(url.host, PathOnly(url.path), static_cast<int64_t>(std::time(nullptr)));
        if (!cookie.empty()) text += "Cookie: " + cookie + "\r\n";
    }
    // The empty line ends the request head; without it the server would go on waiting for headers.
    return text + "\r\n";
}

// A bad URL throws before anything is connected. The connection is a local, so it is closed on
// return and on an exception alike; target is declared before events, which refers to it.
void TIdHTTP::Get(const std::string& url, TStream& dest) {
    const TUrl target = ParseUrl(url);
    TIdTcpConnection connection(target.host, target.port, ConnectTimeout, ReadTimeout);
    connection.Send(RequestText(target));
    TStreamSink sink(dest);
    TEvents events(*this, target);
    ReadHttpAnswer(connection, sink, events);
}

// Nested settings arrive under their dotted names. Names not listed here go to the base, which
// throws for those it does not know either.
void TIdHTTP::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    const std::string& name = prop.name;
    if (name == "AllowCookies") {
        AllowCookies = TReader::ReadBoolean(prop);
    } else if (name == "ProxyParams.BasicAuthentication") {
        ProxyParams.BasicAuthentication = TReader::ReadBoolean(prop);
    } else if (name == "ProxyParams.ProxyPort") {
        const int port = TReader::ReadInteger(prop);
        if (port < 0 || port > 65535) TReader::BadValue(prop);
        ProxyParams.ProxyPort = port;
    } else if (name == "Request.ContentLength") {
        Request.ContentLength = TReader::ReadInteger(prop);
    } else if (name == "Request.Accept") {
        Request.Accept = TReader::ReadString(prop);
    } else if (name == "Request.BasicAuthentication") {
        Request.BasicAuthentication = TReader::ReadBoolean(prop);
    } else if (name == "Request.UserAgent") {
        Request.UserAgent = TReader::ReadString(prop);
    } else if (name == "HTTPOptions") {
        // Collected aside, so an unknown item throws with HTTPOptions unchanged. The stored set
        // replaces the default one instead of adding to it.
        std::set<THTTPOption> options;
        for (const std::string& item : TReader::ReadSet(prop)) {
            if (item == "hoInProcessAuth")
                options.insert(THTTPOption::hoInProcessAuth);
            else if (item == "hoForceEncodeParams")
                options.insert(THTTPOption::hoForceEncodeParams);
            else if (item == "hoNoProtocolErrorException")
                options.insert(THTTPOption::hoNoProtocolErrorException);
            else
                TReader::BadValue(prop);
        }
        HTTPOptions = options;
    } else {
        TComponent::ReadProperty(prop, reader);
    }
}
