#include "engine/lua/LuaTypes.h"

#include <mutex>

namespace {

std::atomic<size_t> s_nextClassIndex{0};

// Descriptions are written once per class for the whole process; one lock for all is plenty.
std::mutex& DescriptionMutex() {
    static std::mutex mutex;
    return mutex;
}

const std::string& NoName() {
    static const std::string empty;
    return empty;
}

}  // namespace

LuaClassInfo::LuaClassInfo(bool isEngineObject)
    : m_name(&NoName()),
      m_isEngineObject(isEngineObject),
      m_index(s_nextClassIndex.fetch_add(1, std::memory_order_relaxed)) {}

void LuaClassInfo::Describe(std::string_view name) {
    std::lock_guard lock(DescriptionMutex());
    if (m_name.load(std::memory_order_relaxed) == &NoName() || m_provisional) {
        // Kept for the process's life, as the record is: readers hold the reference.
        m_name.store(new const std::string(name), std::memory_order_release);
        m_provisional = false;
    }
}

void LuaClassInfo::DescribeProvisional(const std::string& provisional) {
    std::lock_guard lock(DescriptionMutex());
    if (m_name.load(std::memory_order_relaxed) == &NoName()) {
        m_name.store(&provisional, std::memory_order_release);
        m_provisional = true;
    }
}

void LuaClassInfo::DescribeBase(const LuaClassInfo* base, void* (*toBase)(void*)) {
    std::lock_guard lock(DescriptionMutex());
    if (m_base.load(std::memory_order_relaxed) == nullptr) {
        m_toBase = toBase;
        m_base.store(base, std::memory_order_release);
    }
}
