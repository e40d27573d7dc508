// Compilation of a parsed scenario (the item list of the scenario reader)
// into an extended chart of charts of message sequences: names of sequences,
// charts and abstractions are resolved, and the expressions of each
// sequence are optionally flattened in the context of its process.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct EnvObject_TAG* EnvObject_ptr;
typedef struct DravinExtendedMSC_TAG* DravinExtendedMSC_ptr;

// A new extended chart owned by the caller, in the environment of `owner`.
// The lists of charts, abstractions and the extended chart are consumed;
// the bodies of the sequences are left as they are. An undeclared name or a
// missing extended chart prints its message and unwinds with status 1; two
// extended charts or an unknown item are internal errors.
DravinExtendedMSC_ptr dravin_scenario_compile(node_ptr items, EnvObject_ptr owner, bool flatten);
