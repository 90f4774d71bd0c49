// The base of every failure the program reports. Free of system headers, so that the
// portable parts (readers of form descriptions and HTTP answers) can throw it too.
#pragma once
#include <exception>
#include <string>

// Message is shown to the user as it stands.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// A failed system call; keeps its error number.
class EOSError : public Exception {
public:
    EOSError(unsigned long code, std::string message) : Exception(std::move(message)), ErrorCode(code) {}
    unsigned long ErrorCode;
};
