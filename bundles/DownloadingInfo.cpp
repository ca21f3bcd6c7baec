/*
 * Answers the same questions about a fetch for either kind of request, looking at www first and
 * abReq second. With neither set, isDone is true, progress is 1 and error is not empty, so a
 * polling caller stops waiting and finds an error.
 */
#include "bundles/DownloadingInfo.h"

#include <fmt/format.h>

#include "engine/archive/AssetBundle.h"
#include "engine/web/AssetBundleCreateRequest.h"
#include "engine/web/RequestErrors.h"
#include "engine/web/WWW.h"

#include "startup/release/BuiltinResEncrypt.h"

bool DownloadingInfo::isDone() const {
    if (www) {
        return www->isDone();
    }
    if (abReq) {
        return abReq->isDone();
    }
    return true;
}

std::string DownloadingInfo::error() const {
    if (www) {
        return engine::RequestErrors::GetLegacyRequestError(*www).value_or("");
    }
    // An open that is still running reports no error, even though it has no bundle yet.
    if (abReq) {
        // Done without a bundle (missing, damaged, another version): the file's path.
        return abReq->isDone() && abReq->assetBundle() == nullptr ? ToString() : "";
    }
    return "unknow";
}

float DownloadingInfo::progress() const {
    if (www) {
        return www->progress();
    }
    if (abReq) {
        return abReq->progress();
    }
    return 1.0f;
}

std::unique_ptr<engine::AssetBundle> DownloadingInfo::TakeAssetBundle() {
    if (www) {
        return isEncrypt ? BuiltinResEncrypt::DecryptBundleFromWWW(*www) : www->TakeAssetBundle();
    }
    if (abReq) {
        return abReq->TakeAssetBundle();
    }
    return nullptr;
}

bool DownloadingInfo::isLocal() const {
    if (www) {
        // The prefix covers both http and https; a URL starting with "file" counts as local.
        return !www->url().starts_with("http");
    }
    return abReq != nullptr;
}

void DownloadingInfo::Dispose() {
    if (www) {
        // The reset makes a second call, such as the destructor's, do nothing.
        www->Dispose();
        www.reset();
    }
    abReq.reset();
}
