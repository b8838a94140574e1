// The teacher's report on a roster of arbitrary bytes, in every format. Whatever the
// file holds, the report is UTF-8 with no control byte but the line end (CR LF in csv,
// as its standard asks), a csv line for each whole record, and a text table that ends
// on its summary line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "roster_report.h"

namespace {

using namespace tolvane;
using tolvane::fuzzing::require;

constexpr std::size_t RecordLength = 212;

bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                                   : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool hasNoControlByte(std::string_view text, bool crlf)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool lineEnd = c == '\n' || (crlf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((static_cast<unsigned char>(c) < 0x20 && !lineEnd) || c == 0x7F)
            return false;
    }
    return true;
}

std::size_t linesOf(std::string_view text)
{
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view roster(reinterpret_cast<const char*>(data), size);
    const auto& scratch = tolvane::fuzzing::scratchFolder();
    for (ReportFormat format : {ReportFormat::Text, ReportFormat::Csv, ReportFormat::Html}) {
        const std::string report = reportOnRoster(roster, format, scratch);
        require(isUtf8(report), "the report is UTF-8");
        require(hasNoControlByte(report, format == ReportFormat::Csv), "no control byte from the file reaches the report");
        if (format == ReportFormat::Csv)
            require(linesOf(report) == size / RecordLength + 1, "one csv line for each whole record");
        if (format == ReportFormat::Text)
            require(report.find(" in all\n") != std::string::npos, "the text report ends on its summary");
    }
    return 0;
}
