#pragma once

#include <vector>

#include "records/problem_bank.h"
#include "sources/bank_image.h"

namespace tolvane {

// A problem of an existing bank that a new build would not keep in its place.
struct Displacement {
    int oldNumber = 0;  // from 1
    int newNumber = 0;  // from 1; 0 when the problem is gone

    bool operator==(const Displacement&) const = default;
};

// Children's progress marks follow problem positions, so a rebuilt bank must keep
// each old problem where it was. A new problem is the old one when its text and
// answer are the same, or, for a mended text, when the words the two texts and
// answers share make up at least half of their words, each word weighed by how
// few problems of both banks hold it; each new problem stands for at most one old.
// Gives the old problems, in order, that now stand elsewhere or are gone.
std::vector<Displacement> displacedProblems(const BankImage& old, const std::vector<Problem>& now);

}  // namespace tolvane
