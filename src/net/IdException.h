// The network layer's failures, each with the exact message the user sees.
#pragma once
#include <string>
#include "Exception.h"

class EIdException : public Exception {
public:
    using Exception::Exception;
};

// A WinSock failure: "Socket Error # <n>", CR LF, then the English text for <n>.
class EIdSocketError : public EIdException {
public:
    explicit EIdSocketError(int lastError);
    int LastError;
};

class EIdConnectTimeout : public EIdException {
public:
    EIdConnectTimeout() : EIdException("Connect timed out.") {}
};

class EIdReadTimeout : public EIdException {
public:
    EIdReadTimeout() : EIdException("Read timed out.") {}
};

class EIdConnClosedGracefully : public EIdException {
public:
    EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

// A final status outside 2xx; the message is the status line exactly as sent.
class EIdHTTPProtocolException : public EIdException {
public:
    EIdHTTPProtocolException(int code, std::string statusLine, std::string body)
        : EIdException(std::move(statusLine)), ErrorCode(code), ErrorMessage(std::move(body)) {}
    int ErrorCode;
    std::string ErrorMessage;  // the answer's body
};
