#pragma once
// Unicode case mapping tables, sorted by code point (generated source:
// tools/gen-case-tables).

#include <cstddef>
#include <cstdint>

namespace Ov2 {

// A letter and the code points it maps to, followed by zeros (at most three
// are used, so the last word is always 0).
struct CaseRecord {
    uint32_t codePoint;
    uint32_t mapped[4];
};

// Letters of the categories Lu and Lt with their full lower-case mapping.
extern const CaseRecord kLowerCaseRecords[];
extern const size_t kLowerCaseRecordCount;

// Letters of the categories Ll and Lt with their full upper-case mapping.
extern const CaseRecord kUpperCaseRecords[];
extern const size_t kUpperCaseRecordCount;

} // namespace Ov2
