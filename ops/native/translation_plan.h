// The plan that a translation follows. Code is generated three times: the count pass finds the
// computations that repeat, the find-reads pass which of their homes code reads, and the write
// pass makes the code that keeps and reads only those. Each pass follows what the ones before it
// found (the plan) and records what it finds itself (its PassState).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "ops/native/x86_translator.h"

namespace x86 {

// What a value known only at run time can hold, proven from the instructions that made it.
struct Range {
    int64_t lo, hi;
};
constexpr Range kFullRange = {INT32_MIN, INT32_MAX};

// A computation: the instruction, its literal, the channel where the instruction reads it, and
// each operand as a constant (0, value) or a value number (1, number). The pixel address of a
// `src` is keyed by its x and y alone, after the code -1.
using Key = std::vector<int64_t>;

// What a pass knows of a computation that it has met.
struct Computation {
    int number;  // its value number
    int home;    // -1: not kept
    Range range;
    bool rowInvariant = false;
};

struct TranslationPlan {
    enum class Pass : uint8_t { Count, FindReads, Write };
    Pass pass = Pass::Count;

    // Found by the count pass: the computations (and src addresses) met more than once, the
    // value number of every computation, the row invariants in the order met, and whether any
    // code reads the state's column (assumed until then).
    std::map<Key, int> repeated;
    std::map<Key, Computation> numbering;
    std::vector<Key> rowInvariants;
    bool columnRead = true;
    // Found by the find-reads pass: the homes that code reads (an inner computation of a
    // reused one is never read), and the single loads whose value is only dropped.
    std::map<Key, int> homesRead;
    std::set<int> deadLoads;

    bool counting() const { return pass == Pass::Count; }
    // Is the home of this computation read? Assumed until the find-reads pass has run.
    bool homeRead(const Key& key) const { return pass != Pass::Write || homesRead.count(key) != 0; }
    // Is this single load left out?
    bool loadDropped(int load) const { return pass == Pass::Write && deadLoads.count(load) != 0; }
};

// What a pass keeps while it emits, and what it finds for the passes after it.
struct PassState {
    std::map<Key, Computation> computations;  // every computation met, with its value number
    int homesUsed = 0;
    std::vector<const Key*> homeKeys;  // the computation kept in each home
    std::map<Key, int> addresses;      // src addresses kept in homes (two each, x86-64)
    std::map<int, int> homeOfNumber;   // the homes of hoisted row invariants, by value number
    int loadsSeen = 0;                 // single loads, numbered in the order met
    // Findings.
    std::map<Key, int> occurrences;      // how often each computation is met (count pass)
    std::vector<Key> rowInvariants;      // in the order met (count pass)
    std::vector<char> invariantNumbers;  // by value number: row invariant? (count pass)
    std::map<Key, int> homesRead;        // how often each home is read
    std::set<int> deadLoads;             // single loads whose value is only dropped
    bool columnRead = false;             // does any code read the state's column?
    TranslationReport report{};          // what the pass did (its counts; see reportOf)
};

}  // namespace x86
