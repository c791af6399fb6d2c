#include "CPloverctlClient.h"

#include "platform/terminal.h"
#include "rconsole_base/blank_password.h"

#include <iostream>
#include <unistd.h>

namespace {

// The server ends the session without a reply when a request's first line is one of these.
bool endsSession(const std::string& request) {
    const std::string first = request.substr(0, request.find('\n'));
    return first == "exit" || first == "bye" || first == "quit";
}

} // namespace

CPloverctlClient::CPloverctlClient(const std::string& title, uint16_t ipv4QueryPort, uint16_t ipv6QueryPort,
                                   uint32_t timeoutSeconds)
    : CRConsoleClient(title, ipv4QueryPort, ipv6QueryPort, timeoutSeconds, 0), m_password(hlx::blankPassword()) {}

int32_t CPloverctlClient::sendCommand(const std::string& command) {
    const int32_t result = CRConsoleClient::sendCommand(command);
    std::cout.flush();
    return result;
}

bool CPloverctlClient::submit(const std::string& request) {
    // The server could not tell every such byte from the padding of an enciphered block.
    if (request.find('\0') != std::string::npos) {
        m_failed = true;
        std::cerr << "A request may not hold a NUL byte." << std::endl;
        return false;
    }
    const int32_t result = sendCommand(request);
    if (result == CRConsoleReplyParser::kNak)
        m_failed = true;
    if (result != kClosed)
        return true;
    if (!endsSession(request)) {
        m_failed = true;
        std::cerr << "Connection closed by server" << std::endl;
    }
    return false;
}

void CPloverctlClient::showHeader(const std::string& header) {
    if (!m_noHeader)
        std::cout << header;
}

bool CPloverctlClient::password(std::string& password) {
    if (m_password != hlx::blankPassword()) {
        password = m_password.empty() ? hlx::blankPassword() : m_password;
        return true;
    }
    password.clear();
    {
        // Off before the prompt shows, so that nothing typed after it is echoed.
        const hlx::platform::CEchoOff echoOff(STDIN_FILENO);
        std::cout << "password:" << std::flush;
        std::getline(std::cin, password);
    }
    std::cout << std::endl;
    return true;
}

bool CPloverctlClient::user(std::string& user) {
    user = m_user;
    return true;
}

void CPloverctlClient::showData(const char* bytes, size_t count) {
    // The zero padding of an enciphered reply.
    while (count > 0 && bytes[count - 1] == '\0')
        --count;
    std::cout.write(bytes, static_cast<std::streamsize>(count));
}
