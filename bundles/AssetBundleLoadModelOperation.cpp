/*
 * Loads one model and an optional material from a bundle and makes scene objects from them. Update
 * waits for the bundle and starts both requests, isDone watches them, and Instantiate turns their
 * results into an object. A missing model is an error that ends the operation, while a missing
 * material costs a warning and leaves the model with its own.
 */
#include "bundles/AssetBundleLoadModelOperation.h"

#include "engine/archive/AssetBundle.h"
#include "engine/archive/AssetBundleRequest.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"

AssetBundleLoadModelOperation::AssetBundleLoadModelOperation(std::string bundleName,
                                                             std::string modelName,
                                                             std::string matName)
    : AssetBundleLoadOperation(std::move(bundleName)),
      m_modelName(std::move(modelName)),
      m_matName(std::move(matName)) {}

// True asks for another call next frame while the bundle is not open. Once m_modelRequest is set
// nothing is requested again.
bool AssetBundleLoadModelOperation::Update() {
    if (m_modelRequest) {
        return false;
    }
    engine::AssetBundle* bundle = LookUp();
    if (bundle == nullptr) {
        return true;
    }
    m_modelRequest = bundle->LoadAssetAsync(m_modelName, engine::AssetType::Template);
    if (!m_modelRequest) {
        // Setting the error lets isDone return true, so waiting routines are released although
        // there is no request.
        m_downloadingError = "not contain model " + m_modelName;
        engine::Log::Warning("AssetBundle {} {}", m_assetBundleName, *m_downloadingError);
        return false;
    }
    if (!m_matName.empty()) {
        m_matRequest = bundle->LoadAssetAsync(m_matName, engine::AssetType::Material);
        if (!m_matRequest) {
            engine::Log::Warning("AssetBundle {} not contain mat {}", m_assetBundleName, m_matName);
        }
    }
    return false;
}

// Finished totals are 0.5 + 0.5 without a material request and 0.5 + 0.3 + 0.2 with one, so both
// end at 1.
float AssetBundleLoadModelOperation::process() {
    const float bundlePart = 0.5f * m_wwwProcess;
    if (!m_modelRequest) {
        return bundlePart;
    }
    if (!m_matRequest) {
        return bundlePart + 0.5f * m_modelRequest->progress();
    }
    return bundlePart + 0.3f * m_modelRequest->progress() + 0.2f * m_matRequest->progress();
}

bool AssetBundleLoadModelOperation::isDone() {
    if (m_isUnloaded) {
        return true;
    }
    if (m_downloadingError) {
        engine::Log::Error("{}: {}", *m_downloadingError, m_assetBundleName);
        return true;
    }
    return m_modelRequest && m_modelRequest->isDone() && (!m_matRequest || m_matRequest->isDone());
}

// Each call makes a new object. A null result means that the load is unfinished or the model could
// not be made; trouble with the material still returns the object.
engine::GameObject* AssetBundleLoadModelOperation::Instantiate(engine::GameObject* /*old*/) {
    if (!isDone()) {
        engine::Log::Warning("AssetBundle {} model {} is not load done", m_assetBundleName,
                             m_modelName);
        return nullptr;
    }
    // The request can be null here, because an operation that failed counts as done.
    const auto model =
        m_modelRequest ? std::dynamic_pointer_cast<engine::TemplateAsset>(m_modelRequest->asset())
                       : nullptr;
    if (!model || !model->tree()) {
        engine::Log::Warning("AssetBundle {} not contain model {}", m_assetBundleName, m_modelName);
        return nullptr;
    }
    engine::GameObject* copy = engine::Instantiate(*model->tree());
    if (copy == nullptr || !m_matRequest) {
        return copy;
    }
    const auto material = std::dynamic_pointer_cast<engine::Material>(m_matRequest->asset());
    if (!material) {
        engine::Log::Warning("AssetBundle {} not contain mat {}", m_assetBundleName, m_matName);
        return copy;
    }
    // The material goes to a single renderer; any others in the model keep theirs.
    auto* renderer = copy->GetComponentInChildren<engine::Renderer>(true);
    if (renderer == nullptr) {
        engine::Log::Warning("AssetBundle {} model {} not has render component", m_assetBundleName,
                             m_modelName);
        return copy;
    }
    renderer->SetSharedMaterial(material);
    return copy;
}
