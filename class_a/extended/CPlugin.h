#pragma once

#include <cstdint>
#include <string>

class CITFTPController;

// The base of every plug-in object. A plug-in library creates one object through its exported
// pluginCreator and destroys it only through its own pluginDestroyer; the host drives it through these
// virtual operations alone, so their order is the contract between the host and every plug-in library
// and must not change.
class CPlugin {
public:
    using handle_t = void*;

    CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;
    virtual ~CPlugin();

    // Asked once after creation; false makes the host destroy the object at once.
    virtual bool isValid();
    // 0 = ready, negative = failed, positive = declined.
    virtual int32_t init() = 0;
    // Undoes init: at shutdown after stop, and after a failed run.
    virtual void fini() = 0;
    // Plug-ins run in ascending and stop in descending priority.
    virtual uint8_t priority();
    // 0 = running.
    virtual int32_t run();
    virtual void stop();
    virtual void reservedA() = 0;
    virtual void reservedB() = 0;
    virtual std::string name();
    virtual int32_t reservedValue() = 0;
    // Comma-separated interface names that the object offers.
    virtual std::string interfaces();
    // Comma-separated interface names that plug-ins initialised earlier must offer.
    virtual std::string dependencies();
    // Whether a field of interfaces(), without its surrounding spaces, is exactly the name.
    virtual bool hasInterface(std::string name);
    virtual void setController(CITFTPController* controller);
    virtual CITFTPController* controller();
    virtual void setHandle(handle_t handle);
    virtual handle_t handle();

private:
    CITFTPController* m_controller;
    handle_t m_handle;
};

// The two exports of a plug-in library; the only symbols it makes visible.
#define HLX_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

using plugin_creator_t = CPlugin* (*)();
using plugin_destroyer_t = void (*)(CPlugin*);
