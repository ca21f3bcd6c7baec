#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// The folder the resource server serves, and the one way a request path becomes a file in
/// it: every segment must be a plain name (no "", "." or "..", no backslash or NUL; one "/"
/// at the end asks for a folder, which is never served), and the file, with its symbolic
/// links resolved, must still lie inside the folder.
class ServedFolder {
public:
    enum class Result { Ok, NotFound, Refused };

    /// root must be an existing folder; error says why not.
    static std::optional<ServedFolder> Open(const std::filesystem::path& root, std::string* error);

    /// requestPath is the decoded path of a request, "/" first, no query. file is set only
    /// for Ok, to the regular file's resolved path; a folder is NotFound.
    Result Resolve(std::string_view requestPath, std::filesystem::path& file) const;

    const std::filesystem::path& root() const { return m_root; }

private:
    explicit ServedFolder(std::filesystem::path root) : m_root(std::move(root)) {}

    std::filesystem::path m_root;  ///< canonical
};
