#include "web/pages/page_files.h"

#include <fstream>
#include <iterator>

#include "common/html_text.h"

namespace tolvane {

namespace {

struct Listed {
    const char* name;
    const char* contentType;
};

constexpr Listed StaticFiles[] = {
    {"xterm.js", "text/javascript; charset=utf-8"},
    {"xterm.css", "text/css; charset=utf-8"},
    {"play.js", "text/javascript; charset=utf-8"},
    {"play.css", "text/css; charset=utf-8"},
    {"code.css", "text/css; charset=utf-8"},
    {"teacher.css", "text/css; charset=utf-8"},
    {"DejaVuSansMono.ttf", "font/ttf"},
    {"DejaVuSansMono-Bold.ttf", "font/ttf"},
};
constexpr const char* Templates[] = {"code.html", "play.html", "teacher.html"};

std::optional<std::string> contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

PageFiles::PageFiles(const std::filesystem::path& directory)
{
    for (const Listed& file : StaticFiles) {
        if (auto body = contentsOf(directory / file.name)) static_[file.name] = File{file.contentType, std::move(*body)};
    }
    for (const char* name : Templates) {
        if (auto body = contentsOf(directory / name)) {
            templates_[name] = std::move(*body);
        } else {
            missing_ += missing_.empty() ? name : std::string(", ") + name;
        }
    }
}

const PageFiles::File* PageFiles::staticFile(std::string_view name) const
{
    const auto it = static_.find(name);
    return it == static_.end() ? nullptr : &it->second;
}

std::optional<std::string> PageFiles::page(std::string_view name, std::string_view base, std::string_view message) const
{
    const auto it = templates_.find(name);
    if (it == templates_.end()) return std::nullopt;
    const std::string_view text = it->second;
    std::string out;
    out.reserve(text.size() + message.size());
    // One pass, so that a filled-in text is never read as a placeholder.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find("{{", at);
        if (open == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        if (text.substr(open).starts_with("{{base}}")) {
            out += htmlEscaped(base);
            at = open + 8;
        } else if (text.substr(open).starts_with("{{message}}")) {
            out += htmlEscaped(message);
            at = open + 11;
        } else {
            out += "{{";
            at = open + 2;
        }
    }
    return out;
}

}  // namespace tolvane
