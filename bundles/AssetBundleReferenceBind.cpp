/*
 * Keeps one load operation per bundle name, with handles to the scene objects using it. Check
 * binds and records; UnloadUnusedAssets later prunes dead handles and unloads operations left
 * without users. Emptied entries stay in the map and can be bound again.
 */
#include "bundles/AssetBundleReferenceBind.h"

#include <algorithm>

#include "engine/core/StateStore.h"

#include "bundles/AssetBundleLoadOperation.h"

namespace {

struct ReferenceBinds {
    std::unordered_map<std::string, AssetBundleReferenceBind::ReferenceBind> s_dictRefBind;
};

std::unordered_map<std::string, AssetBundleReferenceBind::ReferenceBind>& Binds() {
    return engine::StateStore::Current().Get<ReferenceBinds>().s_dictRefBind;
}

}  // namespace

engine::AssetBundle* AssetBundleReferenceBind::Check(engine::GameObject* go,
                                                     std::string_view assetBundleName,
                                                     std::shared_ptr<AssetBundleLoadOperation> op) {
    // Creates the entry if missing, so Find can later return one whose op is null.
    ReferenceBind& bind = Binds()[std::string(assetBundleName)];
    if (op && bind.op != op) {
        if (bind.op) {
            bind.op->Unload();
        }
        // Users recorded under the previous operation carry over to this one.
        bind.op = std::move(op);
    }
    if (!bind.op) {
        return nullptr;
    }
    const engine::Handle<engine::GameObject> handle(go);
    // A null go adds no user, so an operation with no others is unloaded at the next pass.
    if (go != nullptr && std::find(bind.referenceGos.begin(), bind.referenceGos.end(), handle) ==
                             bind.referenceGos.end()) {
        bind.referenceGos.push_back(handle);
    }
    return bind.op->assetBundle();
}

void AssetBundleReferenceBind::UnloadUnusedAssets() {
    for (auto& [name, bind] : Binds()) {
        std::erase_if(bind.referenceGos,
                      [](const auto& handle) { return handle.Get() == nullptr; });
        if (bind.referenceGos.empty() && bind.op) {
            bind.op->Unload();
            // Clearing op keeps the next pass from unloading it twice.
            bind.op.reset();
        }
    }
}

const AssetBundleReferenceBind::ReferenceBind* AssetBundleReferenceBind::Find(
    std::string_view assetBundleName) {
    const auto& binds = Binds();
    const auto it = binds.find(std::string(assetBundleName));
    return it == binds.end() ? nullptr : &it->second;
}
