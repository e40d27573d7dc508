// The cover table of the cut-based CNF encoding as built-in text, generated
// at build time: each character is one cube (its code is the character's
// position in `translation_table`: four base-3 digits, input 0 most
// significant, digit 0 false, 1 true, 2 absent); a blank ends a cover. The
// strings of `data`, up to its null entry, concatenate to the covers of the
// tables 1 to 65535 in order (table 0 has the empty cover).
#pragma once

namespace grendal {
namespace aigsopdata {

extern const char* const translation_table;
extern const char* const data[];

}  // namespace aigsopdata
}  // namespace grendal
