// The question a stored check result answers: the engine and bound it was
// found with, the time interpretation, and the command options that change
// the verdicts (flags, starting component). A command shows a stored result
// again only when it asks the same question; otherwise it checks again, so
// that a verdict is never reported for settings it was not found with.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;

struct ZelkCheckQuestion {
  int algorithm = -1;             // engine code, "auto" resolved for the specification
  int bound = -1;                 // -1 where the engine ignores it (bdd)
  int time_domain = -1;
  node_ptr time_port = nullptr;   // kzeno only
  node_ptr component = nullptr;   // where a walk started; none when not relevant
  unsigned flags = 0;             // command-specific option bits
  unsigned extra = 0;             // a further command-specific number (e.g. an assignment bound)

  bool operator==(const ZelkCheckQuestion&) const = default;
};

// The question of a check of `spec` with the given engine and bound, in the
// current time interpretation; flags, component and extra left empty.
ZelkCheckQuestion ZelkCheckQuestion_of(ZelkSpec_ptr spec, int algorithm, int bound);
