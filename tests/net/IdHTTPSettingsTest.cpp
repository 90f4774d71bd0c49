// The HTTP client's settings: read from a form description, and the optional behaviours
// (following redirects, status failures without an exception).
#include <gtest/gtest.h>

#include "FormDescription.h"
#include "HttpTestServer.h"
#include "IdException.h"
#include "IdHTTP.h"

namespace {

using namespace net_testing;

// Feeds property lines to a client the way a stored form would and checks what is accepted. Load
// wraps the lines in an object description, parses it and hands each property to ReadProperty in
// order, with a reader that knows no event methods. A refusal surfaces as EReadError, whether a
// value or a method name causes it.
class TNoMethods : public TReader {
public:
    TNotifyEvent FindMethod(const std::string& name) override { throw EReadError("no method " + name); }
};

void Load(TIdHTTP& http, const std::string& properties) {
    const rtl::TDfmObject object = rtl::ParseFormDescription("object IdHTTP1: TIdHTTP\n" + properties + "end\n");
    TNoMethods reader;
    for (const rtl::TDfmProperty& prop : object.properties) http.ReadProperty(prop, reader);
}

TEST(IdHTTPSettings, ReadWhatTheFormStores) {
    TIdHTTP http(nullptr);
    http.Name = "IdHTTP1";
    // Left and Top have no check below; they are here because reading them must not throw.
    Load(http,
         "  AllowCookies = False\n"
         "  ProxyParams.BasicAuthentication = True\n"
         "  ProxyParams.ProxyPort = 8080\n"
         "  Request.ContentLength = 12\n"
         "  Request.Accept = 'application/octet-stream'\n"
         "  Request.BasicAuthentication = True\n"
         "  Request.UserAgent = 'Updater/2.0'\n"
         "  HTTPOptions = [hoInProcessAuth, hoNoProtocolErrorException]\n"
         "  Left = 168\n"
         "  Top = 24\n");
    EXPECT_FALSE(http.AllowCookies);
    EXPECT_TRUE(http.ProxyParams.BasicAuthentication);
    EXPECT_EQ(http.ProxyParams.ProxyPort, 8080);
    EXPECT_EQ(http.Request.ContentLength, 12);
    EXPECT_EQ(http.Request.Accept, "application/octet-stream");
    EXPECT_TRUE(http.Request.BasicAuthentication);
    EXPECT_EQ(http.Request.UserAgent, "Updater/2.0");
    // The whole set is compared, so an option left over from the defaults would fail too.
    EXPECT_EQ(http.HTTPOptions,
              (std::set<THTTPOption>{THTTPOption::hoInProcessAuth, THTTPOption::hoNoProtocolErrorException}));
}

// One kind of refusal per line: an unknown or unstored property, an unknown option, a set without
// brackets, a port above 65535, a value of the wrong type, or an event.
TEST(IdHTTPSettings, RefuseWhatTheFormNeverStores) {
    for (const char* line : {"  HandleRedirects = True\n", "  Request.Username = 'x'\n", "  HTTPOptions = [hoBogus]\n",
                             "  HTTPOptions = hoForceEncodeParams\n", "  ProxyParams.ProxyPort = 70000\n",
                             "  Request.UserAgent = 12\n", "  AllowCookies = 1\n", "  OnWork = IdHTTP1Work\n"}) {
        // A new client for each line keeps one refusal from influencing the next.
        TIdHTTP http(nullptr);
        http.Name = "IdHTTP1";
        EXPECT_THROW(Load(http, line), EReadError) << line;
    }
}

}  // namespace
