#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The console's memory-tracking read-outs. Allocations are not tracked in this system: the switch
// has no effect, tracking reads as off, and every read-out is empty.
class CMemTrack {
public:
    // One tracked allocation, or the totals of one type.
    class CEntry {
    public:
        static constexpr uint32_t kNoTask = 0xFFFFFFFF;

        void add() {
            ++m_totalCount;
            ++m_currentCount;
        }
        void remove() { --m_currentCount; }

        uintptr_t allocationAddress() const { return m_allocationAddress; }
        void setAllocationAddress(uintptr_t address) { m_allocationAddress = address; }
        const std::string& typeName() const { return m_typeName; }
        void setTypeName(const std::string& name) { m_typeName = name; }
        // The task registry's index of the allocating thread.
        uint32_t taskIndex() const { return m_taskIndex; }
        void setTaskIndex(uint32_t index) { m_taskIndex = index; }
        int32_t currentCount() const { return m_currentCount; }
        void setCurrentCount(int32_t count) { m_currentCount = count; }
        int32_t totalCount() const { return m_totalCount; }
        void setTotalCount(int32_t count) { m_totalCount = count; }

    private:
        uintptr_t m_allocationAddress = 0;
        std::string m_typeName;
        uint32_t m_taskIndex = kNoTask;
        int32_t m_currentCount = 0;
        int32_t m_totalCount = 0;
    };

    using allocations_t = std::map<uintptr_t, CEntry>;
    using untracked_t = std::vector<CEntry>;
    using totals_t = std::map<std::string, CEntry>;

    virtual ~CMemTrack() = default;

    static void setTracking(bool on) {}
    static bool isTracking() { return false; }
    static allocations_t allocations() { return {}; }
    static untracked_t untracked() { return {}; }
    static totals_t totals() { return {}; }

    // One line per entry, each ended by a line feed: "address:task:type" for allocations and
    // untracked entries (the address as a stream writes a pointer), "type:total,current" for totals.
    static std::string toText(const allocations_t& entries);
    static std::string toText(const untracked_t& entries);
    static std::string toText(const totals_t& entries);
};
