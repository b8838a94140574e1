#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The page's files, read into memory at start from a fixed list of names: nothing from
// a request ever reaches a path.
class PageFiles {
public:
    struct File {
        std::string contentType;
        std::string body;
    };

    // Reads what of the list is in `directory`; a missing file is left out.
    explicit PageFiles(const std::filesystem::path& directory);

    // A file served under static/.
    const File* staticFile(std::string_view name) const;
    // A template (code.html, play.html, teacher.html) with {{base}} and {{message}}
    // filled in, HTML-escaped; empty when the template is missing.
    std::optional<std::string> page(std::string_view name, std::string_view base, std::string_view message) const;
    // The names of the list that are missing.
    std::string missing() const { return missing_; }

private:
    std::map<std::string, File, std::less<>> static_;
    std::map<std::string, std::string, std::less<>> templates_;
    std::string missing_;
};

}  // namespace tolvane
