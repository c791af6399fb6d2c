/*
 * Stands in for the system's name resolution by installing itself on construction and putting the
 * previous resolver back on destruction. Forward lookups build address lists on the heap, which
 * have to come back through freeAddrInfo of this class, because it knows how each part was
 * allocated. Queries and hints are recorded for the test to check. Nothing here is locked.
 */
#pragma once

#include "standard/CIHostResolver.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <string>
#include <vector>

// Answers lookups from a table instead of the name service, installed for its own lifetime.
class FakeResolver : public hlx::CIHostResolver {
public:
    // Addresses are numeric texts, returned in this order after the odd record, if there is one.
    struct Answer {
        std::string canonical;
        std::vector<std::string> addresses;
        // A record whose socket address has this length is added as it is (0: none).
        socklen_t oddLength = 0;
    };

    // Nested instances must end in reverse order of construction, since each one restores the
    // resolver it found.
    FakeResolver() { m_previous = install(this); }
    ~FakeResolver() override { install(m_previous); }

    std::map<std::string, Answer> forward;
    // Keyed by the text inet_ntop produces, so IPv6 keys need the shortened form, such as "::1".
    // The value "fail" makes the lookup fail.
    std::map<std::string, std::string> reverse;
    std::string localName = "testhost";
    bool localNameFails = false;
    std::vector<std::string> asked;
    // List records handed out and not yet freed; zero once every list has been returned.
    int outstanding = 0;

    // The query is recorded before the table is searched, so failed lookups are listed too. The
    // hints do not filter the answer, and the result pointer is left untouched on failure.
    int getAddrInfo(const char* name, const addrinfo& hints, addrinfo** result) override {
        asked.push_back(name);
        lastHints = hints;
        auto it = forward.find(name);
        if (it == forward.end())
            return EAI_NONAME;
        addrinfo* head = nullptr;
        // Points at the link to fill next: first head, then the ai_next of the last record, which
        // keeps the order without a special case for the first one.
        addrinfo** tail = &head;
        auto append = [&](sockaddr* address, socklen_t length) {
            auto* record = new addrinfo();
            record->ai_addr = address;
            record->ai_addrlen = length;
            *tail = record;
            tail = &record->ai_next;
            ++outstanding;
        };
        // freeAddrInfo recognises this storage by its length, so oddLength must differ from the
        // sizes of sockaddr_in and sockaddr_in6.
        if (it->second.oddLength != 0)
            append(reinterpret_cast<sockaddr*>(new sockaddr_storage()), it->second.oddLength);
        for (const std::string& text : it->second.addresses) {
            if (text.find(':') != std::string::npos) {
                auto* in6 = new sockaddr_in6();
                in6->sin6_family = AF_INET6;
                inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr);
                append(reinterpret_cast<sockaddr*>(in6), sizeof *in6);
            } else {
                auto* in = new sockaddr_in();
                in->sin_family = AF_INET;
                inet_pton(AF_INET, text.c_str(), &in->sin_addr);
                append(reinterpret_cast<sockaddr*>(in), sizeof *in);
            }
        }
        // A known name without addresses still succeeds, with a single record whose ai_addr is
        // null; it can carry the canonical name.
        if (head == nullptr) {
            head = new addrinfo();
            ++outstanding;
        }
        if (!it->second.canonical.empty())
            head->ai_canonname = strdup(it->second.canonical.c_str());
        *result = head;
        return 0;
    }

    void freeAddrInfo(addrinfo* list) override {
        while (list != nullptr) {
            addrinfo* next = list->ai_next;
            free(list->ai_canonname);
            // The length selects the type that was allocated. A record without an address has
            // length 0 and ends in the last branch, where deleting null does nothing.
            if (list->ai_addrlen == sizeof(sockaddr_in))
                delete reinterpret_cast<sockaddr_in*>(list->ai_addr);
            else if (list->ai_addrlen == sizeof(sockaddr_in6))
                delete reinterpret_cast<sockaddr_in6*>(list->ai_addr);
            else
                delete reinterpret_cast<sockaddr_storage*>(list->ai_addr);
            delete list;
            --outstanding;
            list = next;
        }
    }

    int getNameInfo(const sockaddr* address, socklen_t length, char* host, size_t hostLength, int flags) override {
        char text[INET6_ADDRSTRLEN] = {};
        // Family and length must agree, otherwise the lookup fails before the table is consulted.
        // The flags are ignored.
        if (address->sa_family == AF_INET && length == sizeof(sockaddr_in))
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
        else if (address->sa_family == AF_INET6 && length == sizeof(sockaddr_in6))
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
        else
            return EAI_FAMILY;
        auto it = reverse.find(text);
        // Like the system without NI_NAMEREQD: the numeric form when there is no name.
        const std::string answer = it != reverse.end() ? it->second : text;
        if (answer == "fail")
            return EAI_NONAME;
        std::snprintf(host, hostLength, "%s", answer.c_str());
        return 0;
    }

    int getHostName(char* buffer, size_t length) override {
        if (localNameFails)
            return -1;
        std::snprintf(buffer, length, "%s", localName.c_str());
        return 0;
    }

    addrinfo lastHints{};

private:
    hlx::CIHostResolver* m_previous = nullptr;
};
