#pragma once

#include <filesystem>
#include <string>

namespace tolvane {

// The most a problem source may hold. A bank's 175 problems of 21 full lines come to
// about 300 KB of source, so no true source comes near it.
inline constexpr long long MaxSourceBytes = 4LL << 20;

// Where a link in a source's place is followed: a file the teacher names, but not a
// file that stands in a class's directory, where another user may have put it.
enum class SourceLink { Follow, Refuse };

// A problem source read whole, only read and never waited on: a regular file of at most
// MaxSourceBytes. Raises FileTrouble, which names the path and the reason, when it is not.
std::string readSourceFile(const std::filesystem::path& path, SourceLink link = SourceLink::Follow);

}  // namespace tolvane
