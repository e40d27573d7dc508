// Diagram export: BLIF, dot, daVinci, DDcal and a factored boolean form of
// one or more outputs. Node identifiers are derived from node addresses
// (divided by the 32-byte record size; in dot, daVinci and DDcal first
// masked to the fewest hex digits that still tell the output's nodes
// apart). Leaves are written through the manager's print-leaf callback.
// Every writer returns 1, or 0 when a write fails or a diagram cannot be
// expressed in the format.
#include "bdd/ddkInt.h"
#include "tarvo/core/utils/st.h"

#include <new>
#include <vector>

namespace {

// Prints decision diagrams as text, reading the manager's nodes directly. The two-stage writers
// collect the nodes of all outputs into one NodeTable, derive support flags and an identifier mask
// from it where needed, and only then print. BLIF and DDcal define nodes through postOrder, so
// each definition follows those it uses; dot walks the manager's level tables, while daVinci and
// the factored form recurse. A pointer may carry a complement mark, so it is made regular before
// being followed or numbered, and the polarity is printed separately. Nodes are held by bare
// pointers without references, so the diagrams must stay alive and unchanged during a call,
// including inside the print-leaf callback.
inline bool isLeaf(const DdkNode* n) { return n->index == DDK_CONST_INDEX; }

// A pointer-keyed st_table owned by one call of a writer.
struct NodeTable {
  // Null when the table cannot be created, so an owner tests t before its first has or add.
  st_table* t = st_init_table(st_ptrcmp, st_ptrhash);
  ~NodeTable() {
    if (t != nullptr) st_free_table(t);
  }
  // Declaring the deleted copy constructor suppresses the implicit default one, hence this line.
  // Copies are forbidden because two owners would free the same table.
  NodeTable() = default;
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;
  bool has(const DdkNode* n) const { return st_is_member(t, n) != 0; }
  // Only running out of memory counts as failure; the node must be regular, or a node and its
  // complement would become two keys.
  bool add(DdkNode* n) { return st_insert(t, n, nullptr) != ST_OUT_OF_MEM; }
};

// The nodes of all n outputs in one table; false when an output is null or
// the table cannot be filled.
bool collectAll(int n, DdkNode** f, NodeTable& c) {
  if (c.t == nullptr) return false;
  // All outputs are checked before any is walked, so a null one is refused before a caller prints
  // anything. With n = 0 the table stays empty and the result is true.
  for (int i = 0; i < n; i++)
    if (f[i] == nullptr) return false;
  for (int i = 0; i < n; i++)
    if (!ddkCollectNodes(f[i], c.t)) return false;
  return true;
}

// Calls emit for every node reachable from f that is not in `visited` yet,
// each once, children before parents and the then side first, entering each
// into `visited`; false when an insertion or emit fails.
template <class Emit>
bool postOrder(DdkNode* f, NodeTable& visited, Emit&& emit) {
  // Each node passes through the stack twice: the first pop marks it and pushes its children above
  // an expanded entry, and the second pop emits it once they are done. An explicit stack keeps
  // deep diagrams off the call stack.
  std::vector<std::pair<DdkNode*, bool>> stack{{Ddk_Regular(f), false}};
  while (!stack.empty()) {
    auto [N, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      if (!emit(N)) return false;
      continue;
    }
    // A node can be waiting on the stack several times. If both arcs of N lead to T, T is pushed
    // twice, the first pop handles it, and the second is dropped here before N is emitted.
    if (visited.has(N)) continue;
    if (!visited.add(N)) return false;
    stack.push_back({N, true});
    if (!isLeaf(N)) {
      // The else child is pushed first so that the then child is popped first. Only the else arc
      // is made regular: then arcs are taken to carry no complement mark, and the writers likewise
      // print a polarity only for else arcs.
      stack.push_back({Ddk_Regular(N->elsep), false});
      stack.push_back({N->thenp, false});
    }
  }
  return true;
}

// The support of the outputs as a flag per variable index; false, with the
// out-of-memory error code, when the array cannot be allocated.
bool supportOf(DdkManager* dd, const NodeTable& c, std::vector<char>& s) {
  try {
    // Flags are indexed by variable index, not by level, so callers that go by level translate
    // through invperm. At least one entry is allocated even for a manager without variables.
    s.assign((size_t)(dd->size > 0 ? dd->size : 1), 0);
  } catch (const std::bad_alloc&) {
    dd->errorCode = DDK_MEMORY_OUT;
    return false;
  }
  st_generator* gen;
  void* key;
  st_foreach_item(c.t, gen, &key, nullptr) {
    DdkNode* N = (DdkNode*)key;
    if (!isLeaf(N)) s[N->index] = 1;
  }
  return true;
}

// The identifier mask of dot, daVinci and DDcal.
// Without outputs there is no node to tell apart: the mask is 0.
uintptr_t idMask(const NodeTable& c, DdkNode* first) {
  if (first == nullptr) return 0;
  uintptr_t diff = 0;
  uintptr_t ref = (uintptr_t)Ddk_Regular(first);
  st_generator* gen;
  void* key;
  // Collects each address bit in which some node differs from the first output's node; two nodes
  // can differ only in bits gathered here.
  st_foreach_item(c.t, gen, &key, nullptr) diff |= (uintptr_t)key ^ ref;
  // A single node needs no distinguishing digits, so its identifier becomes 0.
  if (diff == 0) return 0;
  // Tries masks of one to seven hex digits. Addresses ending in 5040 and 51e0 give diff 0x1a0,
  // which exceeds 0xf and 0xff, so the mask is 0xfff; with 32-byte records the identifiers are
  // then 2 and 15 (printed f). Larger differences keep the whole address.
  for (uintptr_t m = 15; m < (1u << 28); m = (m << 4) | 15)
    if (m >= diff) return m;
  return ~(uintptr_t)0;
}

// Uses the full address, so no pass over all nodes is needed first and the BLIF body can be
// written on its own.
inline unsigned long blifId(const DdkNode* n) { return (unsigned long)((uintptr_t)Ddk_Regular((DdkNode*)n) / sizeof(DdkNode)); }
inline unsigned long maskedId(const DdkNode* n, uintptr_t mask) {
  return (unsigned long)(((uintptr_t)Ddk_Regular((DdkNode*)n) & mask) / sizeof(DdkNode));
}

void printLeaf(DdkManager* dd, FILE* fp, DdkNode* leaf) {
  // A leaf keeps its value in the thenp slot, which is why every walk tests isLeaf before
  // following children. Without a callback nothing is written.
  if (dd->printLeaf != nullptr) dd->printLeaf(dd, fp, (DdkLeaf)leaf->thenp, dd->userData);
}

}  // namespace

int ddkCollectNodes(DdkNode* f, st_table* table) {
  std::vector<DdkNode*> stack{Ddk_Regular(f)};
  while (!stack.empty()) {
    DdkNode* N = stack.back();
    stack.pop_back();
    // A node already in the table ends the walk there, since its descendants were entered with it.
    // Calls can therefore share one table to gather several diagrams, provided the earlier calls
    // succeeded.
    if (st_is_member(table, N)) continue;
    if (st_insert(table, N, nullptr) == ST_OUT_OF_MEM) return 0;
    if (!isLeaf(N)) {
      stack.push_back(Ddk_Regular(N->elsep));
      stack.push_back(Ddk_Regular(N->thenp));
    }
  }
  return 1;
}

// Writes only the .names tables, without .model, .inputs, .outputs or .end, which the caller
// supplies. The names passed must match those in the caller's header.
int Ddk_DumpBlifBody(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp) {
  for (int i = 0; i < n; i++)
    if (f[i] == nullptr) return 0;
  // One table serves all outputs, so a node shared between them is defined once.
  NodeTable visited;
  if (visited.t == nullptr) return 0;
  auto define = [&](DdkNode* N) {
    int r;
    if (isLeaf(N)) {
      // A table with the single row 1 is constant one, and a table without rows is constant zero.
      // Any other leaf value has no BLIF form and stops the dump.
      if (N == dd->trueL) r = fprintf(fp, ".names %lx\n1\n", blifId(N));
      else if (N == dd->falseL) r = fprintf(fp, ".names %lx\n", blifId(N));
      else return false;
    } else {
      r = inames != nullptr ? fprintf(fp, ".names %s", inames[N->index]) : fprintf(fp, ".names %u", N->index);
      if (r < 0) return false;
      // The inputs are variable, then child, else child. Row 11- passes the then child when the
      // variable is 1; the second row passes the else child when it is 0, testing for 0 instead of
      // 1 if the arc is complemented. For x0 AND x1 the else arc is complemented one, so 0-0 never
      // matches and the result is 0.
      r = fprintf(fp, " %lx %lx %lx\n11- 1\n%s", blifId(N->thenp), blifId(N->elsep), blifId(N),
                  Ddk_IsComplement(N->elsep) ? "0-0 1\n" : "0-1 1\n");
    }
    return r >= 0;
  };
  for (int i = 0; i < n; i++)
    if (!postOrder(f[i], visited, define)) return 0;
  // Each output gets its own one-input table, a buffer or an inverter, so outputs that share a
  // node or differ only in polarity still have separate names.
  for (int i = 0; i < n; i++) {
    int r = onames != nullptr ? fprintf(fp, ".names %lx %s\n", blifId(f[i]), onames[i])
                              : fprintf(fp, ".names %lx f%d\n", blifId(f[i]), i);
    if (r < 0 || fprintf(fp, Ddk_IsComplement(f[i]) ? "0 1\n" : "1 1\n") < 0) return 0;
  }
  return 1;
}

int Ddk_DumpBlif(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, char* mname, FILE* fp) {
  // The .inputs line precedes the body, so the support must be known before anything is printed.
  // The body then walks the diagrams again with its own table.
  NodeTable c;
  if (!collectAll(n, f, c)) return 0;
  std::vector<char> sup;
  if (!supportOf(dd, c, sup)) return 0;
  if (fprintf(fp, ".model %s\n.inputs", mname != nullptr ? mname : "DD") < 0) return 0;
  for (int i = 0; i < dd->size; i++) {
    if (!sup[(size_t)i]) continue;
    if ((inames != nullptr ? fprintf(fp, " %s", inames[i]) : fprintf(fp, " %d", i)) < 0) return 0;
  }
  if (fprintf(fp, "\n.outputs") < 0) return 0;
  for (int i = 0; i < n; i++)
    if ((onames != nullptr ? fprintf(fp, " %s", onames[i]) : fprintf(fp, " f%d", i)) < 0) return 0;
  if (fprintf(fp, "\n") < 0) return 0;
  if (!Ddk_DumpBlifBody(dd, n, f, inames, onames, fp)) return 0;
  return fprintf(fp, ".end\n") >= 0;
}

int Ddk_DumpDot(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp) {
  NodeTable c;
  // Without outputs the output rank below would stay open: nothing to draw.
  if (n <= 0 || !collectAll(n, f, c)) return 0;
  std::vector<char> sup;
  if (!supportOf(dd, c, sup)) return 0;
  uintptr_t mask = idMask(c, f[0]);
  bool ok = true;
  // Writing continues after a failure, but ok never becomes true again, so the result still
  // reports it.
  auto out = [&](int r) { ok = ok && r >= 0; };
  auto levelLabel = [&](int index) {
    if (inames != nullptr && inames[index] != nullptr) out(fprintf(fp, "\" %s \"", inames[index]));
    else out(fprintf(fp, "\" %d \"", index));
  };
  auto outLabel = [&](int i) {
    if (onames != nullptr) out(fprintf(fp, "\"  %s  \"", onames[i]));
    else out(fprintf(fp, "\"F%d\"", i));
  };
  out(fprintf(fp, "digraph \"DD\" {\n"));
  out(fprintf(fp, "size = \"7.5,10\"\ncenter = true;\nedge [dir = none];\n"));
  out(fprintf(fp, "{ node [shape = plaintext];\n  edge [style = invis];\n  \"CONST NODES\" [style = invis];\n"));
  // Chains the support variables from top to bottom with invisible edges ending at the constants,
  // which makes the drawing follow the current variable order.
  for (int l = 0; l < dd->size; l++) {
    int index = dd->invperm[l];
    if (!sup[(size_t)index]) continue;
    levelLabel(index);
    out(fprintf(fp, " -> "));
  }
  out(fprintf(fp, "\"CONST NODES\"; \n}\n"));
  out(fprintf(fp, "{ rank = same; node [shape = box]; edge [style = invis];\n"));
  for (int i = 0; i < n; i++) {
    outLabel(i);
    out(fprintf(fp, i + 1 < n ? " -> " : "; }\n"));
  }
  DdkNode* sentinel = &dd->sentinel;
  auto eachLevelNode = [&](int l, auto fn) {
    DdkSubtable* st = &dd->subtables[l];
    // Walks the manager's whole table for the level and keeps only collected nodes, so the cost
    // depends on the manager's size as well as the diagram's.
    for (unsigned j = 0; j < st->slots; j++)
      for (DdkNode* N = st->nodelist[j]; N != sentinel; N = N->next)
        if (c.has(N)) fn(N);
  };
  for (int l = 0; l < dd->size; l++) {
    int index = dd->invperm[l];
    if (!sup[(size_t)index]) continue;
    out(fprintf(fp, "{ rank = same; "));
    levelLabel(index);
    out(fprintf(fp, ";\n"));
    eachLevelNode(l, [&](DdkNode* N) { out(fprintf(fp, "\"%lx\";\n", maskedId(N, mask))); });
    out(fprintf(fp, "}\n"));
  }
  auto leafLabels = [&]() {
    DdkSubtable* st = &dd->constants;
    for (unsigned j = 0; j < st->slots; j++) {
      // Chains of the constant table end in null, whereas those of the variable levels end at the
      // manager's sentinel.
      for (DdkNode* N = st->nodelist[j]; N != nullptr; N = N->next) {
        if (!c.has(N)) continue;
        out(fprintf(fp, "\"%lx\" [label = \"", maskedId(N, mask)));
        printLeaf(dd, fp, N);
        out(fprintf(fp, "\"];\n"));
      }
    }
  };
  out(fprintf(fp, "{ rank = same; \"CONST NODES\";\n{ node [shape = box]; "));
  leafLabels();
  out(fprintf(fp, "}\n}\n"));
  for (int i = 0; i < n; i++) {
    outLabel(i);
    out(fprintf(fp, Ddk_IsComplement(f[i]) ? " -> \"%lx\" [style = dotted];\n" : " -> \"%lx\" [style = solid];\n",
                maskedId(f[i], mask)));
  }
  for (int l = 0; l < dd->size; l++) {
    if (!sup[(size_t)dd->invperm[l]]) continue;
    eachLevelNode(l, [&](DdkNode* N) {
      out(fprintf(fp, "\"%lx\" -> \"%lx\";\n", maskedId(N, mask), maskedId(N->thenp, mask)));
      // Then edges use the default style; else edges are dashed, or dotted when complemented.
      out(fprintf(fp,
                  Ddk_IsComplement(N->elsep) ? "\"%lx\" -> \"%lx\" [style = dotted];\n"
                                             : "\"%lx\" -> \"%lx\" [style = dashed];\n",
                  maskedId(N, mask), maskedId(N->elsep, mask)));
    });
  }
  leafLabels();
  out(fprintf(fp, "}\n"));
  return ok;
}

namespace {

struct DaVinci {
  DdkManager* dd;
  FILE* fp;
  char** inames;
  uintptr_t mask;
  NodeTable written;
  bool ok = true;
  void out(int r) { ok = ok && r >= 0; }
  // Recursion depth is bounded by the number of variables.
  void term(DdkNode* N) {
    // The first visit writes the node in full with its children nested inside; later visits, also
    // from other outputs, write only a reference to its identifier.
    if (written.has(N)) {
      out(fprintf(fp, "r(\"%lx\")", maskedId(N, mask)));
      return;
    }
    if (!written.add(N)) {
      ok = false;
      return;
    }
    if (isLeaf(N)) {
      out(fprintf(fp, "l(\"%lx\",n(\"constant\",[a(\"OBJECT\",\"", maskedId(N, mask)));
      printLeaf(dd, fp, N);
      out(fprintf(fp, "\")],[]))"));
      return;
    }
    if (inames != nullptr) out(fprintf(fp, "l(\"%lx\",n(\"internal\",[a(\"OBJECT\",\"%s\"),", maskedId(N, mask), inames[N->index]));
    else out(fprintf(fp, "l(\"%lx\",n(\"internal\",[a(\"OBJECT\",\"%u\"),", maskedId(N, mask), N->index));
    out(fprintf(fp, "a(\"_GO\",\"ellipse\")],[e(\"then\",[a(\"EDGECOLOR\",\"blue\"),a(\"_DIR\",\"none\")],"));
    term(N->thenp);
    out(fprintf(fp, "),e(\"else\",[a(\"EDGECOLOR\",\"%s\"),a(\"_DIR\",\"none\")],",
                Ddk_IsComplement(N->elsep) ? "red" : "green"));
    term(Ddk_Regular(N->elsep));
    out(fprintf(fp, ")]))"));
  }
};

}  // namespace

int Ddk_DumpDaVinci(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp) {
  NodeTable c;
  if (!collectAll(n, f, c)) return 0;
  // Without outputs f[0] must not be read, so idMask gets null and the text is an empty list.
  DaVinci w{dd, fp, inames, idMask(c, n > 0 ? f[0] : nullptr), {}, true};
  if (w.written.t == nullptr) return 0;
  w.out(fprintf(fp, "["));
  for (int i = 0; i < n && w.ok; i++) {
    if (onames != nullptr) w.out(fprintf(fp, "l(\"%s\",n(\"root\",[a(\"OBJECT\",\"%s\")],", onames[i], onames[i]));
    else w.out(fprintf(fp, "l(\"f%d\",n(\"root\",[a(\"OBJECT\",\"f%d\")],", i, i));
    w.out(fprintf(fp, "[e(\"edge\",[a(\"EDGECOLOR\",\"%s\"),a(\"_DIR\",\"none\")],", Ddk_IsComplement(f[i]) ? "red" : "blue"));
    w.term(Ddk_Regular(f[i]));
    w.out(fprintf(fp, ")]))%s", i + 1 < n ? "," : ""));
  }
  w.out(fprintf(fp, "]\n"));
  return w.ok;
}

int Ddk_DumpDDcal(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp) {
  NodeTable c;
  if (!collectAll(n, f, c)) return 0;
  std::vector<char> sup;
  if (!supportOf(dd, c, sup)) return 0;
  uintptr_t mask = idMask(c, n > 0 ? f[0] : nullptr);
  bool ok = true;
  auto out = [&](int r) { ok = ok && r >= 0; };
  for (int l = 0; l < dd->size; l++) {
    int index = dd->invperm[l];
    if (sup[(size_t)index]) {
      if (inames != nullptr && inames[index] != nullptr) out(fprintf(fp, "%s", inames[index]));
      else out(fprintf(fp, "v%d", index));
    }
    out(fprintf(fp, " * "));
  }
  out(fprintf(fp, "\n"));
  NodeTable done;
  if (done.t == nullptr) return 0;
  // Returns false only for a leaf other than the true and false ones; failed writes are recorded
  // in ok, which the output loop tests before each round.
  auto define = [&](DdkNode* N) {
    if (isLeaf(N)) {
      if (N != dd->trueL && N != dd->falseL) return false;
      out(fprintf(fp, "n%lx = ", maskedId(N, mask)));
      printLeaf(dd, fp, N);
      out(fprintf(fp, "\n"));
    } else if (inames != nullptr) {
      const char* v = inames[N->index];
      // Writes the node as v * then + v' * else, with a trailing quote when the else arc is
      // complemented.
      out(fprintf(fp, "n%lx = %s * n%lx + %s' * n%lx%s\n", maskedId(N, mask), v, maskedId(N->thenp, mask), v,
                  maskedId(N->elsep, mask), Ddk_IsComplement(N->elsep) ? "'" : ""));
    } else {
      out(fprintf(fp, "n%lx = v%u * n%lx + v%u' * n%lx%s\n", maskedId(N, mask), N->index, maskedId(N->thenp, mask),
                  N->index, maskedId(N->elsep, mask), Ddk_IsComplement(N->elsep) ? "'" : ""));
    }
    return true;
  };
  for (int i = 0; i < n && ok; i++) {
    if (!postOrder(f[i], done, define)) return 0;
    if (onames != nullptr) out(fprintf(fp, "%s = ", onames[i]));
    else out(fprintf(fp, "f%d = ", i));
    out(fprintf(fp, "n%lx%s\n", maskedId(f[i], mask), Ddk_IsComplement(f[i]) ? "'" : ""));
  }
  out(fprintf(fp, "["));
  for (int i = 0; i < n; i++) {
    if (onames != nullptr) out(fprintf(fp, "%s", onames[i]));
    else out(fprintf(fp, "f%d", i));
    if (i + 1 < n) out(fprintf(fp, " "));
  }
  out(fprintf(fp, "]\n"));
  return ok;
}

namespace {

// Sum-of-products style form of a regular node; depth bounded by the number
// of variables (shared subgraphs are written again wherever they occur).
bool factored(DdkManager* dd, DdkNode* N, char** inames, FILE* fp) {
  // N must be an inner node, because a leaf's thenp is not a child. The tests below shorten x * T
  // + !x * E: T one and E = x2 gives x0 + (x2), while T = x1 and E one gives (x1) + !x0.
  DdkNode* one = dd->trueL;
  DdkNode* T = N->thenp;
  DdkNode* E = N->elsep;
  auto var = [&](bool neg) {
    if (inames != nullptr) return fprintf(fp, "%s%s", neg ? "!" : "", inames[N->index]) >= 0;
    return fprintf(fp, "%sx%u", neg ? "!" : "", N->index) >= 0;
  };
  if (T != dd->falseL) {
    // With E one the variable is dropped, since x * T + !x equals T + !x.
    if (E != one && !var(false)) return false;
    if (T != one) {
      if (fprintf(fp, "%s(", E != one ? " * " : "") < 0) return false;
      if (!factored(dd, T, inames, fp)) return false;
      if (fprintf(fp, ")") < 0) return false;
    }
    // Zero appears either as complemented one or as the false leaf; in both cases the else term
    // vanishes.
    if (E == Ddk_Not(one) || E == dd->falseL) return true;
    if (fprintf(fp, " + ") < 0) return false;
  }
  DdkNode* Er = Ddk_Regular(E);
  // With T one the negated variable is dropped, since x + !x * E equals x + E.
  if (T != one) {
    if (!var(true)) return false;
    if (Er == one) return true;
  } else if (Er == one) {
    return true;
  }
  if (fprintf(fp, "%s%s(", T != one ? " * " : "", Ddk_IsComplement(E) ? "!" : "") < 0) return false;
  if (!factored(dd, Er, inames, fp)) return false;
  return fprintf(fp, ")") >= 0;
}

}  // namespace

int Ddk_DumpFactoredForm(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp) {
  DdkNode* one = dd->trueL;
  for (int i = 0; i < n; i++) {
    if (f[i] == nullptr) return 0;
    if ((onames != nullptr ? fprintf(fp, "%s = ", onames[i]) : fprintf(fp, "f%d = ", i)) < 0) return 0;
    // Constants are handled here because factored accepts only inner nodes.
    if (f[i] == one) {
      if (fprintf(fp, "CONST1") < 0) return 0;
    } else if (f[i] == Ddk_Not(one) || f[i] == dd->falseL) {
      if (fprintf(fp, "CONST0") < 0) return 0;
    } else {
      // The recursion works on the regular node, so a complemented output is wrapped as a whole:
      // the complement of x0 AND x1 prints as !(x0 * (x1)).
      bool neg = Ddk_IsComplement(f[i]);
      if (neg && fprintf(fp, "!(") < 0) return 0;
      if (!factored(dd, Ddk_Regular(f[i]), inames, fp)) return 0;
      if (neg && fprintf(fp, ")") < 0) return 0;
    }
    if (i + 1 < n && fprintf(fp, "\n") < 0) return 0;
  }
  return 1;
}
