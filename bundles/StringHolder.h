#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/archive/DataAsset.h"

/// A data asset that holds a list of texts; a combinable bundle keeps each part's bone names
/// in one ("<part>_bonenames"). Stored as {"type": "StringHolder", "fields": {"content": [...]}}.
class StringHolder : public engine::DataAsset {
public:
    StringHolder(std::string name, std::vector<std::string> content);

    /// Makes bundles load "StringHolder" data assets as this class; once a process, any
    /// thread.
    static void Register();

    std::vector<std::string> content;
};
