/*
 * Loads a fixed list of static files and templates once, in the constructor, and answers from
 * memory afterwards. The build's list turns a static file's plain name into its hashed one:
 * hashed_ keeps that pair for making addresses and static_ keeps the contents under the hashed
 * name, so what staticAddress writes into a page leads back to staticFile. encodedFor then picks
 * among the stored forms, and page fills in a template. Names that could not be loaded are
 * gathered in missing_.
 */
#include "web/pages/page_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/html_text.h"
#include "web/protocol/request_checks.h"

namespace tolvane {

namespace {

struct Listed {
    const char* name;
    const char* contentType;
};

constexpr Listed StaticFiles[] = {
    {"xterm.mjs", "text/javascript; charset=utf-8"},
    {"xterm.css", "text/css; charset=utf-8"},
    {"play.js", "text/javascript; charset=utf-8"},
    {"play.css", "text/css; charset=utf-8"},
    {"code.css", "text/css; charset=utf-8"},
    {"teacher.css", "text/css; charset=utf-8"},
    {"card.css", "text/css; charset=utf-8"},
    {"code.js", "text/javascript; charset=utf-8"},
    {"teacher_live.js", "text/javascript; charset=utf-8"},
    {"live.css", "text/css; charset=utf-8"},
    {"DejaVuSansMono.woff2", "font/woff2"},
};
constexpr const char* Templates[] = {"code.html", "play.html", "teacher.html", "now.html", "watch.html"};
constexpr const char* StaticList = "static-files.txt";

std::optional<std::string> contentsOf(const std::filesystem::path& path)
{
    // Binary, so that the font and the compressed forms arrive byte for byte where the platform
    // translates line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A hashed name as the build writes it: stem.hash.extension, plain characters only.
bool plainName(std::string_view name)
{
    // The name is later joined to the directory. No leading dot here and no slash below means that
    // it can be neither ".." nor a path to somewhere else.
    if (name.empty() || name.front() == '.' || name.size() > 100) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// static-files.txt: "name hashed-name" a line.
std::map<std::string, std::string, std::less<>> hashedNames(const std::filesystem::path& directory)
{
    std::map<std::string, std::string, std::less<>> names;
    // A list that cannot be opened reads as an empty one, and then each static file counts as
    // missing.
    std::istringstream lines(contentsOf(directory / StaticList).value_or(""));
    std::string name;
    std::string hashed;
    // A pair whose hashed name is not plain is skipped, which leaves its file missing. When a name
    // comes twice, emplace keeps the first.
    while (lines >> name >> hashed)
        if (plainName(hashed)) names.emplace(name, hashed);
    return names;
}

}  // namespace

PageFiles::PageFiles(const std::filesystem::path& directory)
{
    const auto hashed = hashedNames(directory);
    for (const Listed& file : StaticFiles) {
        const auto it = hashed.find(std::string_view(file.name));
        std::optional<std::string> body;
        if (it != hashed.end()) body = contentsOf(directory / it->second);
        // Reached both when the list lacks the name and when the hashed file cannot be opened.
        // Loading goes on, so one missing file does not stop the rest.
        if (!body) {
            addMissing(file.name);
            continue;
        }
        hashed_[file.name] = it->second;
        // A compressed form that is not there is stored as an empty string, which encodedFor
        // passes over.
        static_[it->second] = File{file.contentType, std::move(*body),
                                   contentsOf(directory / (it->second + ".gz")).value_or(""),
                                   contentsOf(directory / (it->second + ".br")).value_or("")};
    }
    for (const char* name : Templates) {
        if (auto body = contentsOf(directory / name)) {
            templates_[name] = std::move(*body);
        } else {
            addMissing(name);
        }
    }
}

void PageFiles::addMissing(std::string_view name)
{
    if (!missing_.empty()) missing_ += ", ";
    missing_ += name;
}

const PageFiles::File* PageFiles::staticFile(std::string_view name) const
{
    const auto it = static_.find(name);
    // The pointer leads into the map's own entry, so it must not outlive the object that holds the
    // map.
    return it == static_.end() ? nullptr : &it->second;
}

std::string PageFiles::staticAddress(std::string_view base, std::string_view name) const
{
    const auto it = hashed_.find(name);
    // A file that was not loaded still gets an address, made with its plain name.
    return std::string(base) + "/static/" + (it == hashed_.end() ? std::string(name) : it->second);
}

PageFiles::Sent PageFiles::encodedFor(const File& file, std::string_view acceptEncoding)
{
    // The most wanted of the forms there are; brotli, the smaller, when both are as wanted.
    Sent sent{&file.body, ""};
    int best = 0;
    for (const auto& [form, coding] : {std::pair{&file.brotli, "br"}, std::pair{&file.gzip, "gzip"}}) {
        // A weight of 0 cannot beat the starting value, so an empty form is not chosen and the
        // plain body stays the answer.
        const int weight = form->empty() ? 0 : codingWeight(acceptEncoding, coding);
        // Strictly greater: gzip, tried second, replaces brotli only with a higher weight.
        if (weight > best) {
            best = weight;
            sent = Sent{form, coding};
        }
    }
    return sent;
}

std::optional<std::string> PageFiles::page(std::string_view name, std::string_view base, std::string_view message,
                                           std::string_view html, std::string_view field) const
{
    const auto it = templates_.find(name);
    if (it == templates_.end()) return std::nullopt;
    const std::string_view text = it->second;
    std::string out;
    out.reserve(text.size() + message.size() + html.size() + field.size());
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
            // The length of the placeholder, braces included, as are the 11, 9 and 8 below. Each
            // must change with its text.
            at = open + 8;
        } else if (text.substr(open).starts_with("{{message}}")) {
            out += htmlEscaped(message);
            at = open + 11;
        } else if (text.substr(open).starts_with("{{field}}")) {
            out += htmlEscaped(field);
            at = open + 9;
        } else if (text.substr(open).starts_with("{{html}}")) {
            out += html;
            at = open + 8;
        } else {
            // Braces that open no known placeholder stay in the page. Only these two characters
            // are stepped over, so the text after them is searched as usual.
            out += "{{";
            at = open + 2;
        }
    }
    return out;
}

}  // namespace tolvane
