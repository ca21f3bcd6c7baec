/*
 * Builds StringHolder assets from JSON fields, through a factory that Register hands to
 * engine::DataAsset under the type name.
 */
#include "bundles/StringHolder.h"

#include <mutex>

StringHolder::StringHolder(std::string name, std::vector<std::string> texts)
    : engine::DataAsset(std::move(name), "StringHolder"), content(std::move(texts)) {}

void StringHolder::Register() {
    static std::once_flag once;
    // A second thread arriving during the first call waits here until the registration is
    // finished.
    std::call_once(once, [] {
        engine::DataAsset::Register(
            "StringHolder",
            [](std::string name, const Json& fields,
               std::string* error) -> std::shared_ptr<engine::DataAsset> {
                std::vector<std::string> content;
                // A missing "content" is allowed and gives an empty list.
                if (auto it = fields.find("content"); it != fields.end()) {
                    if (!it->is_array()) {
                        *error = "StringHolder: \"content\" must be a list of texts";
                        return nullptr;
                    }
                    for (const Json& text : *it) {
                        // One wrong entry rejects the whole asset: ["a", 1] gives nullptr, not a
                        // holder with just "a".
                        if (!text.is_string()) {
                            *error = "StringHolder: \"content\" must be a list of texts";
                            return nullptr;
                        }
                        content.push_back(text.get<std::string>());
                    }
                }
                return std::make_shared<StringHolder>(std::move(name), std::move(content));
            });
    });
}
