#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The page's files, read into memory at start from a fixed list of names: nothing from
// a request ever reaches a path. The build stages each static file under a name that
// carries its content's hash (static-files.txt says which), with its gzip and brotli
// forms beside it; it is served under that name only, so a browser may keep it for good.
class PageFiles {
public:
    struct File {
        std::string contentType;
        std::string body;
        std::string gzip;    // empty when the build made none (it would be no smaller)
        std::string brotli;  // the same
    };

    // What goes out for a file: its body in the encoding the browser takes best.
    struct Sent {
        const std::string* body;
        std::string_view encoding;  // for Content-Encoding; empty for the file as it is
    };

    // How a browser may keep a static file: its name changes with its content.
    static constexpr std::string_view StaticCaching = "public, max-age=31536000, immutable";

    // Reads what of the list is in `directory`; a missing file is left out.
    explicit PageFiles(const std::filesystem::path& directory);

    // A file served under static/, by its hashed name.
    const File* staticFile(std::string_view name) const;
    // The address of a listed file (by its plain name) under the base path, for a page
    // the server makes.
    std::string staticAddress(std::string_view base, std::string_view name) const;
    // The form of `file` to send for a request's Accept-Encoding header.
    static Sent encodedFor(const File& file, std::string_view acceptEncoding);
    // A template (code.html, play.html, teacher.html) with {{base}}, {{message}} and
    // {{field}} (a form field's value given back) filled in, HTML-escaped, and {{html}}
    // with `html` as it is: markup the server made itself, never text from a request.
    // Empty when the template is missing.
    std::optional<std::string> page(std::string_view name, std::string_view base, std::string_view message,
                                    std::string_view html = {}, std::string_view field = {}) const;
    // The names of the list that are missing.
    std::string missing() const { return missing_; }

private:
    void addMissing(std::string_view name);

    std::map<std::string, File, std::less<>> static_;
    std::map<std::string, std::string, std::less<>> hashed_;  // a plain name's hashed one
    std::map<std::string, std::string, std::less<>> templates_;
    std::string missing_;
};

}  // namespace tolvane
