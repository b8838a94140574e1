/*
 * Checks how PageFiles serves a staged web folder: static files by hashed name with their content
 * type, HTML templates with placeholders filled in, and the compressed body that suits a browser's
 * Accept-Encoding. The fixture writes the folder first and each test then builds its own PageFiles
 * from it, so whatever a test expects must be put there in SetUp.
 */
#include "web/pages/page_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when write returns.
    std::ofstream(path, std::ios::binary) << text;
}

// A staged page: play.js with both compressed forms, play.css with gzip only, code.css
// with none, and list lines that name what is not a plain file name.
class PageFilesTest : public testing::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        dir_ = fs::current_path() / "web";
        fs::create_directory(dir_);
        fs::create_directory(fs::current_path() / "outside");
        // This file really exists, so a refusal of its name cannot be put down to a missing file.
        write(fs::current_path() / "outside" / "secret.css", "secret");
        write(dir_ / "play.0123456789ab.js", "the script");
        write(dir_ / "play.0123456789ab.js.gz", "gzipped script");
        write(dir_ / "play.0123456789ab.js.br", "brotli script");
        write(dir_ / "play.aaaaaaaaaaaa.css", "the style");
        write(dir_ / "play.aaaaaaaaaaaa.css.gz", "gzipped style");
        write(dir_ / "code.bbbbbbbbbbbb.css", "the code page's style");
        write(dir_ / "notes.cccccccccccc.txt", "not a page file");
        write(dir_ / "code.html", "<a href=\"{{base}}/\">{{message}}</a>{{html}}<input value=\"{{field}}\">");
        // Each line pairs a plain name with the hashed name of its file. The last three are bad in
        // one way each: a name off the fixed list, a path out of the folder, and a name that
        // begins with a dot.
        write(dir_ / "static-files.txt",
              "play.js play.0123456789ab.js\n"
              "play.css play.aaaaaaaaaaaa.css\n"
              "code.css code.bbbbbbbbbbbb.css\n"
              "notes.txt notes.cccccccccccc.txt\n"
              "teacher.css ../outside/secret.css\n"
              "xterm.css .hidden.css\n");
    }

    fs::path dir_;
};

TEST_F(PageFilesTest, ServesEachListedFileUnderItsHashedNameOnly)
{
    const PageFiles pages(dir_);
    const PageFiles::File* script = pages.staticFile("play.0123456789ab.js");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(script->body, "the script");
    ASSERT_NE(pages.staticFile("code.bbbbbbbbbbbb.css"), nullptr);
    EXPECT_EQ(pages.staticFile("code.bbbbbbbbbbbb.css")->contentType, "text/css; charset=utf-8");
    // Not by its plain name, not its compressed forms by theirs, nothing off the fixed
    // list, and no name that leads out of the folder.
    for (const char* refused : {"play.js", "play.0123456789ab.js.gz", "notes.cccccccccccc.txt", "notes.txt",
                                "../outside/secret.css", "teacher.css", ".hidden.css", "code.html", "static-files.txt"})
        EXPECT_EQ(pages.staticFile(refused), nullptr) << refused;
    // What the fixed list wants and the folder did not supply. teacher.css and xterm.css do have
    // list lines, but those were refused, so they count as missing; notes.txt is not on the fixed
    // list and so is not reported.
    EXPECT_EQ(pages.missing(), "xterm.mjs, xterm.css, teacher.css, card.css, code.js, teacher_live.js, live.css, "
                               "DejaVuSansMono.woff2, play.html, teacher.html, now.html, watch.html");
    // The arguments left out here, for {{html}} and {{field}}, fill in as nothing instead of
    // leaving the placeholder in the page.
    EXPECT_EQ(pages.page("code.html", "/t", "a <b>"), "<a href=\"/t/\">a &lt;b&gt;</a><input value=\"\">");
    // The server's own markup goes in as it is; a placeholder in what is filled in stays text.
    EXPECT_EQ(pages.page("code.html", "/t", "{{html}}", "<p>made</p>", "{{base}}"),
              "<a href=\"/t/\">{{html}}</a><p>made</p><input value=\"{{base}}\">");
    // A field's value given back cannot end its attribute.
    EXPECT_EQ(pages.page("code.html", "/t", "", {}, "\"><b>'&"),
              "<a href=\"/t/\"></a><input value=\"&quot;&gt;&lt;b&gt;&#39;&amp;\">");
}

TEST_F(PageFilesTest, SendsTheFormTheBrowserTakesBest)
{
    const PageFiles pages(dir_);
    struct Case {
        const char* file;
        const char* acceptEncoding;
        const char* body;
        const char* encoding;
    };
    // With equal weights br wins over gzip, but "br;q=0.5, gzip" weighs 500 against 1000, so gzip
    // goes out. A form the file lacks is passed over: play.css has no .br, so "br" alone gets the
    // plain body and an empty encoding.
    const Case cases[] = {
        {"play.0123456789ab.js", "gzip, deflate, br, zstd", "brotli script", "br"},
        {"play.0123456789ab.js", "gzip, deflate", "gzipped script", "gzip"},
        {"play.0123456789ab.js", "br;q=0.5, gzip", "gzipped script", "gzip"},
        {"play.0123456789ab.js", "br;q=0, gzip;q=0", "the script", ""},
        {"play.0123456789ab.js", "", "the script", ""},
        {"play.0123456789ab.js", "identity", "the script", ""},
        {"play.aaaaaaaaaaaa.css", "gzip, deflate, br, zstd", "gzipped style", "gzip"},
        {"play.aaaaaaaaaaaa.css", "br", "the style", ""},
        {"code.bbbbbbbbbbbb.css", "gzip, br", "the code page's style", ""},
    };
    for (const Case& c : cases) {
        // The result of staticFile is dereferenced unchecked, so each name in the table must be
        // one the fixture lists properly.
        const PageFiles::Sent sent = PageFiles::encodedFor(*pages.staticFile(c.file), c.acceptEncoding);
        EXPECT_EQ(*sent.body, c.body) << c.file << " for " << c.acceptEncoding;
        EXPECT_EQ(sent.encoding, c.encoding) << c.file << " for " << c.acceptEncoding;
    }
}

}  // namespace
}  // namespace tolvane
