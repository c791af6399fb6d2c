// An event-publisher plug-in for the tests ("Test Publisher"). It keeps no events: it appends every call
// that the console makes, and the first event of each transfer id, to the file "publisher.journal" in the
// daemon's storage folder, so that a test learns the ids of running transfers and sees what reached it.
#include "extended/CPlugin.h"
#include "tftp_interfaces/CITFTPController.h"
#include "tftp_interfaces/CIUDPPublisherFactory.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace {

class CJournalPublisher : public CIUDPPublisher {
public:
    void setJournal(const std::string& path) { m_path = path; }

    bool publish(CAppEventPtr, uint32_t transferId) override {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_published;
        if (m_ids.insert(transferId).second)
            _write("publish " + std::to_string(transferId));
        return true;
    }
    void subscribe(const hlx::CEndpoint& endpoint, const std::string& tag, const std::string& eventClass) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_subscribers.insert(endpoint.string());
        _write("subscribe " + endpoint.string() + " tag=" + tag + " class=" + eventClass);
    }
    void unsubscribe(const hlx::CEndpoint& endpoint) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_subscribers.erase(endpoint.string());
        _write("unsubscribe " + endpoint.string());
    }
    void archiveCount(hlx::CStringMap& counts) override {
        std::lock_guard<std::mutex> guard(m_lock);
        counts.set("subscribers", static_cast<uint64_t>(m_subscribers.size()));
        counts.set("published", m_published);
        _write("archive_count");
    }
    void reserved() override {}
    void clearArchive() override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_published = 0;
        _write("clear_archive");
    }

private:
    void _write(const std::string& line) {
        if (FILE* file = std::fopen(m_path.c_str(), "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }

    std::mutex m_lock;
    std::string m_path;
    std::set<uint32_t> m_ids;
    std::set<std::string> m_subscribers;
    uint64_t m_published = 0;
};

class CJournalPublisherFactory : public CIUDPPublisherFactory {
public:
    int32_t init() override {
        m_publisher.setJournal(controller()->storagePath() + "/publisher.journal");
        return 0;
    }
    void fini() override {}
    void reservedA() override {}
    void reservedB() override {}
    int32_t reservedValue() override { return 0; }
    std::string name() override { return "Test Publisher"; }
    std::string interfaces() override { return "CIUDPPublisherFactory"; }
    void reservedPublisher() override {}
    CUDPPublisherPtr publisher() override { return CUDPPublisherPtr(&m_publisher); }

private:
    CJournalPublisher m_publisher;
};

} // namespace

HLX_PLUGIN_EXPORT CPlugin* pluginCreator() {
    return new CJournalPublisherFactory;
}

HLX_PLUGIN_EXPORT void pluginDestroyer(CPlugin* plugin) {
    delete plugin;
}
