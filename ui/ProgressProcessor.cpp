/*
 * Holds one progress source at a time and reads a float from it on demand. SetProcessor clears the
 * slots, then puts the value into the slot for its type; progress asks the slots in a fixed order
 * and falls back to the number. The pointers are shared, so a source stays referenced until it is
 * cleared or replaced.
 */
#include "ui/ProgressProcessor.h"

#include <type_traits>

#include "engine/log/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/web/WWW.h"
#include "engine/web/WebRequest.h"

#include "bundles/AssetBundleLoadOperation.h"

void ProgressProcessor::Clear() {
    m_floatProcessor = 0.0f;
    m_wwwProcessor.reset();
    m_asyncOpProcessor = std::monostate{};
    m_assetBundleProcessor.reset();
}

void ProgressProcessor::SetProcessor(const Processor& processor) {
    Clear();
    const bool taken = std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_arithmetic_v<T>) {
                // The number is not clamped: an integer 3 reads back as 3.0.
                m_floatProcessor = static_cast<float>(value);
                return true;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<engine::WWW>>) {
                m_wwwProcessor = value;
                return value != nullptr;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<engine::AsyncOperation>> ||
                                 std::is_same_v<T, std::shared_ptr<engine::WebRequest>>) {
                // A null must stay out of the variant: progress() checks only which type it holds,
                // then dereferences the pointer.
                if (value == nullptr) {
                    return false;
                }
                m_asyncOpProcessor = value;
                return true;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<AssetBundleLoadOperation>>) {
                m_assetBundleProcessor = value;
                return value != nullptr;
            } else {
                return false;
            }
        },
        processor);
    if (taken) {
        return;
    }
    // None and null pointers log "(null)" after the colon; FromText("abc") logs "abc(String)".
    std::string text;
    std::string typeName = "null";
    if (const auto* other = std::get_if<Other>(&processor)) {
        text = other->text;
        typeName = other->typeName;
    }
    engine::Log::Warning("Unknown processor: {}({})", text, typeName);
}

float ProgressProcessor::progress() const {
    if (m_wwwProcessor) {
        return m_wwwProcessor->progress();
    }
    if (const auto* op =
            std::get_if<std::shared_ptr<engine::AsyncOperation>>(&m_asyncOpProcessor)) {
        return (*op)->progress();
    }
    if (const auto* request =
            std::get_if<std::shared_ptr<engine::WebRequest>>(&m_asyncOpProcessor)) {
        return (*request)->progress();
    }
    if (m_assetBundleProcessor) {
        return m_assetBundleProcessor->process();
    }
    // After Clear or a refused processor this is 0.
    return m_floatProcessor;
}
