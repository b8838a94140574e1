// What the class server reads from outside: the same bytes as a classes file, as a code
// a child typed, as a class's name and as the server's state file. A classes file gives
// either classes that are each fit to serve or one line that says why not; a typed code
// is either none or one of the alphabet that reads back the same from its shown form; a
// state file is either read or refused in one line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "web/state/class_code.h"
#include "web/state/class_name.h"
#include "web/state/classes_file.h"
#include "web/state/server_state.h"

namespace {

using namespace tolvane;
using tolvane::fuzzing::require;
namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    require(bool(out), "the scratch file is written");
    require(::chmod(path.c_str(), 0600) == 0, "the scratch file is private");
}

void classesFile(std::string_view bytes, const fs::path& scratch)
{
    const fs::path file = scratch / "classes";
    writeFile(file, bytes);
    ClassesFileResult result = readClassesFile(file);
    require(result.error.empty() != result.classes.empty(), "classes or an error, never both");
    require(result.error.find('\n') == std::string::npos, "the error is one line");
    std::set<std::string> names;
    for (const ServedClass& served : result.classes) {
        require(!classNameProblem(served.name), "each name is fit to serve");
        require(served.directory.is_absolute(), "each directory is absolute");
        require(names.insert(served.name).second, "no name twice");
    }
}

void typedCode(std::string_view bytes)
{
    std::optional<ClassCode> code = ClassCode::fromTyped(bytes);
    if (!code)
        return;
    require(code->text().size() == ClassCode::Length, "a code has eight characters");
    for (char c : code->text())
        require(ClassCode::Alphabet.find(c) != std::string_view::npos, "a code is of the alphabet");
    require(code->matches(bytes), "a code matches what it was read from");
    require(code->matches(code->shown()), "a code matches its shown form");
}

void className(std::string_view bytes)
{
    if (classNameProblem(bytes))
        return;
    require(!bytes.empty() && bytes.front() != '.', "a name is not empty and not hidden");
    for (char c : bytes)
        require(c != '/' && c != '\n' && c != '\t' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                "a name holds no slash and no control character");
}

void stateFile(std::string_view bytes, const fs::path& scratch)
{
    const fs::path dir = scratch / "state";
    ::mkdir(dir.c_str(), 0700);
    writeFile(dir / "state", bytes);
    try {
        ServerState state(dir);
        // What was read is written back whole by a change, and read again the same.
        state.newCode("fuzz");
        ServerState again(dir);
        require(again.codeOf("fuzz") == state.codeOf("fuzz"), "a change reads back");
    } catch (const StateError& e) {
        require(std::string_view(e.what()).find('\n') == std::string_view::npos, "a refusal is one line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path& scratch = tolvane::fuzzing::scratchFolder();
    classesFile(bytes, scratch);
    typedCode(bytes);
    className(bytes);
    stateFile(bytes, scratch);
    return 0;
}
