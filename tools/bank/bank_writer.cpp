#include "bank/bank_writer.h"

#include "common/pending_file.h"
#include "records/record_file.h"

namespace tolvane {

void writeBankFile(const std::vector<Problem>& problems, const std::string& path)
{
    // Every game may read a bank, only its owner change it, whatever the umask: in a
    // class's shared directory no child may change what the others play.
    PendingFile pending(path, 0644);
    const FieldLayout layout = ProblemBank::layout();
    std::string record(std::size_t(ProblemBank::RecordLength), ' ');
    for (const Problem& problem : problems) {
        for (int line = 1; line <= ProblemBank::LineCount; ++line)
            layout.put(record, line, problem.lines[std::size_t(line - 1)]);
        layout.put(record, ProblemBank::LineCount + 1, problem.answer);
        pending.write(record);
    }
    pending.place(PendingFile::Placing::Replace);
}

}  // namespace tolvane
