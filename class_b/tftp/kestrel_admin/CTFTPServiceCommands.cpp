#include "kestrel_admin/CTFTPServiceCommands.h"

#include "extended/CPlugin.h"
#include "extended/CTextCommand.h"
#include "kestrel_admin/CTFTPRConsoleHandler.h"
#include "kestrel_admin/CTFTPSettingsUpdate.h"
#include "kestrel_admin/fd_managers.h"
#include "standard/CEndpoint.h"
#include "tftp_interfaces/CITFTPController.h"

#include <cstdint>
#include <string>

namespace kestrel_admin::service {

namespace {

void ack(CTFTPRConsoleHandler& handler) {
    handler.reply(CTextCommand(CTextCommand::kAck), true);
}

void nak(CTFTPRConsoleHandler& handler, const std::string& message) {
    CTextCommand record(CTextCommand::kNak);
    record.errorMsg(message);
    handler.reply(record, true);
}

// Null, after the nak, when no publisher plug-in is loaded.
CUDPPublisherPtr publisherOf(CTFTPRConsoleHandler& handler) {
    CUDPPublisherPtr publisher = handler.tftpController()->udpPublisher();
    if (publisher.isNull())
        nak(handler, "The publisher plugin is not loaded");
    return publisher;
}

// The subscriber: "endpoint", else the client's own address, with the port of "port" when the endpoint
// gives none. False, after the nak, when that makes no subscriber.
bool subscriber(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments, const char* portMissing,
                hlx::CEndpoint& endpoint) {
    std::string text;
    if (arguments.exists("endpoint")) {
        text = arguments.get("endpoint");
        endpoint.set(text);
    } else {
        text = handler.peerEndpoint().string();
        endpoint.set(text);
        endpoint.port(0);
    }
    const hlx::CIPAddress& address = endpoint.ip_address();
    if (!address.isValid() || address.isZero()) {
        nak(handler, "Endpoint '" + text + "' is not does not contain a valid ip address.");
        return false;
    }
    if (endpoint.port() != 0)
        return true;
    if (!arguments.exists("port")) {
        nak(handler, portMissing);
        return false;
    }
    const uint32_t port = arguments.getULong("port");
    if (port > UINT16_MAX) {
        nak(handler, "The port '" + std::to_string(port) + "' is out of range.");
        return false;
    }
    endpoint.port(static_cast<uint16_t>(port));
    return true;
}

} // namespace

void help(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    for (const auto& name : handler.commandNames())
        handler.reply(name.first + "\n", false);
    ack(handler);
}

void info(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    CTextCommand record(CTextCommand::kAck);
    handler.controller()->hostInfo(record);
    handler.reply(record, true);
}

void getProperties(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    CTextCommand record(CTextCommand::kAck);
    record.append(CTFTPSettingsUpdate::shown(*handler.tftpController()));
    handler.reply(record, true);
}

void setProperties(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    CTFTPSettingsUpdate update(*handler.tftpController());
    std::string refusal;
    if (!update.apply(handler.requestLines(), refusal)) {
        nak(handler, refusal);
        return;
    }
    CTextCommand record(CTextCommand::kAck);
    const std::string later = update.startNote();
    const std::string refused = update.notStoredNote();
    const std::string note = later + (later.empty() || refused.empty() ? "" : " ") + refused;
    if (!note.empty())
        record.warningMsg(note);
    handler.reply(record, true);
}

void getPlugins(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    CTextCommand record(CTextCommand::kAck);
    for (CPlugin* plugin : handler.controller()->plugins())
        record.add(plugin->name(), plugin->interfaces());
    handler.reply(record, true);
}

void fdCount(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    int64_t count = 0;
    for (CITFTPFDManager* manager : distinctManagers(*handler.tftpController()))
        count += manager->openCount();
    CTextCommand record(CTextCommand::kAck);
    record.set("count", count);
    handler.reply(record, true);
}

void subscribe(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    CUDPPublisherPtr publisher = publisherOf(handler);
    hlx::CEndpoint endpoint;
    if (publisher.isNull() || !subscriber(handler, arguments, "Subscription requires a 'port=' setting.", endpoint))
        return;
    publisher->subscribe(endpoint, arguments.get("tag"), arguments.get("class"));
    ack(handler);
}

void unsubscribe(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    CUDPPublisherPtr publisher = publisherOf(handler);
    hlx::CEndpoint endpoint;
    if (publisher.isNull() || !subscriber(handler, arguments, "Unsubscribe requires a 'port=' setting.", endpoint))
        return;
    publisher->unsubscribe(endpoint);
    ack(handler);
}

void archiveCount(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    CUDPPublisherPtr publisher = publisherOf(handler);
    if (publisher.isNull())
        return;
    hlx::CStringMap counts;
    publisher->archiveCount(counts);
    CTextCommand record(CTextCommand::kAck);
    record.append(counts);
    handler.reply(record, true);
}

void clearArchive(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    CUDPPublisherPtr publisher = publisherOf(handler);
    if (publisher.isNull())
        return;
    publisher->clearArchive();
    ack(handler);
}

void abort(CTFTPRConsoleHandler& handler, const hlx::CStringMap& arguments) {
    if (!arguments.exists("id")) {
        nak(handler, "No transfer id specified.");
        return;
    }
    // A value that is no number throws, and the nak carries the conversion's text.
    const uint32_t id = arguments.getULong("id");
    if (handler.tftpController()->abortTransfer(id))
        ack(handler);
    else
        nak(handler, "No such transfer id.");
}

void disableEncryption(CTFTPRConsoleHandler& handler, const hlx::CStringMap&) {
    // The ack still travels enciphered.
    ack(handler);
    handler.disableEncryption();
}

} // namespace kestrel_admin::service
