// The circuit manager: its private node manager, the vertex records carved
// from blocks, the variable table, the constants and the scratch accessors.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tarvo/core/rbc/InlineResult.h"
#include "tarvo/core/rbc/rbcInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/LRUCache.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Entries of the inlining cache.
constexpr size_t kInlineCacheSize = 1031;

void release_inline_result(void* /*key*/, void* value, void* /*arg*/) {
  InlineResult_destroy((InlineResult_ptr)value);
}

}  // namespace

// Both a null manager and a manager without an environment are accepted; they take the stderr
// path. A message that does not fit is cut to 1023 characters plus the terminator.
void rbc_internal_error(Rbc_Manager_t* mgr, const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  ErrorMgr_ptr errmgr = mgr != nullptr && mgr->environment != nullptr
                            ? ErrorMgr_of(mgr->environment)
                            : nullptr;
  // The text is already formatted, so it is passed through "%s"; a percent sign in it would
  // otherwise be read as a new conversion.
  if (errmgr != nullptr) ErrorMgr_internal_error(errmgr, "%s", buf);
  fprintf(stderr, "\n\n*** internal error *** \n%s", buf);
  exit(1);
}

// The vertex for (type, left, right), made with a fresh record when new.
node_ptr rbc_find_vertex(Rbc_Manager_t* mgr, int type, node_ptr left, node_ptr right) {
  node_ptr v = NodeMgr_find_node(mgr->nodes, type, left, right);
  // A filled spare word means the vertex was made earlier, so it keeps its id, CNF number and
  // scratch fields. Only a null one gets a record.
  if (v->spare != nullptr) return v;
  // Slot 0 holds the link, so a block yields 1021 records, at indices 1 to 1021. Blocks are
  // chained and never reallocated, because the vertices keep raw pointers into them.
  if (mgr->blockFill == kRbcBlockSize) {
    RbcRecord* block = ALLOC(RbcRecord, kRbcBlockSize);
    block[0].data = mgr->blockList;
    mgr->blockList = block;
    mgr->blockFill = 1;
  }
  RbcRecord* rec = &mgr->blockList[mgr->blockFill++];
  rec->data = nullptr;
  rec->counter = 0;
  // rbc_dfs advances dfsCode before using it, so the first visit has number 1 and a mark of 0
  // reads as not yet reached.
  rec->mark = 0;
  rec->id = mgr->nextId++;
  rec->cnf = 0;
  v->spare = rec;
  return v;
}

void Rbc_pkg_init(void) {}
void Rbc_pkg_quit(void) {}
void Rbc_PrintStats(Rbc_Manager_t*, int, FILE*) {}

Rbc_Manager_t* Rbc_ManagerAlloc(TarvoEnv_ptr env, int varCapacity) {
  if (varCapacity < 0) return nullptr;
  Rbc_Manager_t* mgr = new Rbc_Manager_TAG();
  mgr->environment = env;
  mgr->nodes = NodeMgr_create(env);
  // A "full" fill level with no block makes the first rbc_find_vertex call allocate one.
  mgr->blockFill = kRbcBlockSize;
  mgr->blockList = nullptr;
  mgr->dfsCode = 0;
  mgr->varTable.assign((size_t)varCapacity, nullptr);
  mgr->maxVarIndexMade = -1;
  mgr->inlineCache = LRUCache_create(kInlineCacheSize, OAHash_pointer_eq_fun,
                                     OAHash_pointer_hash_fun, release_inline_result, nullptr);
  // Entry 0 is a filler: a record's cnf of 0 means no number, so real CNF variables start at 1.
  mgr->cnf2vertex.assign(1, nullptr);
  mgr->cnfKind.assign(1, kCnfUnused);
  mgr->maxUnchangedRbcVariable = 0;
  mgr->maxCnfVariable = 0;
  mgr->nextId = 1;
  mgr->varsMade = 0;
  mgr->varsMadeBelow = 0;
  mgr->dfsDepth = 0;
  // This has to follow the setup above, since rbc_find_vertex uses the node manager, the block
  // fields and nextId. Being first, the constant gets id 1; zero is the same vertex with the sign
  // bit set.
  mgr->one = rbc_handle(rbc_find_vertex(mgr, TRUEEXP, nullptr, nullptr));
  mgr->zero = rbc_not(mgr->one);
  return mgr;
}

void Rbc_ManagerReserve(Rbc_Manager_t* mgr, int reqSize) {
  if (reqSize > (int)mgr->varTable.size()) mgr->varTable.resize((size_t)reqSize, nullptr);
}

int Rbc_ManagerCapacity(Rbc_Manager_t* mgr) { return (int)mgr->varTable.size(); }

// Withdraws the numbers given to vertices and placeholders, while variables numbered by their own
// index keep theirs. The tables keep their length and maxCnfVariable its value.
void Rbc_ManagerReset(Rbc_Manager_t* mgr) {
  for (size_t c = 1; c < mgr->cnf2vertex.size(); ++c) {
    if (mgr->cnfKind[c] != kCnfVertex) continue;
    RbcNode v = mgr->cnf2vertex[c];
    // The placeholder is the bare address 2, not a vertex, so it has no record to reach through.
    if (v != RBC_FRESH_CNF_VAR) rbc_rec(v)->cnf = 0;
    mgr->cnf2vertex[c] = nullptr;
    mgr->cnfKind[c] = kCnfUnused;
  }
}

void Rbc_ManagerFree(Rbc_Manager_t* mgr) {
  if (mgr == nullptr) return;
  // Results in the cache hold no vertex records, but release them first so
  // that nothing reaches the manager while it is torn down.
  LRUCache_destroy(mgr->inlineCache);
  RbcRecord* block = mgr->blockList;
  while (block != nullptr) {
    // The link lives inside the block, so it must be read before the block is freed.
    RbcRecord* prev = (RbcRecord*)block[0].data;
    MMfree(block);
    block = prev;
  }
  for (std::vector<RbcFrame>* s : mgr->dfsStacks) delete s;
  NodeMgr_destroy(mgr->nodes);
  delete mgr;
}

TarvoEnv_ptr Rbc_ManagerGetEnvironment(const Rbc_Manager_t* mgr) { return mgr->environment; }

RbcNode Rbc_GetOne(Rbc_Manager_t* mgr) { return mgr->one; }
RbcNode Rbc_GetZero(Rbc_Manager_t* mgr) { return mgr->zero; }
bool Rbc_IsConstant(Rbc_Manager_t* mgr, RbcNode f) { return f == mgr->one || f == mgr->zero; }

RbcNode Rbc_GetIthVar(Rbc_Manager_t* mgr, int varIndex) {
  if (varIndex < 0) rbc_internal_error(mgr, "Rbc_GetIthVar: negative variable index %d\n", varIndex);
  // The table grows before the reference below is taken, since a resize may move the slots. With 2
  // slots, asking for index 5 grows it to 6.
  if ((size_t)varIndex >= mgr->varTable.size()) mgr->varTable.resize((size_t)varIndex + 1, nullptr);
  RbcNode& slot = mgr->varTable[(size_t)varIndex];
  if (slot == nullptr) {
    // The null right word is what makes the vertex a leaf for the visits; the index sits in the
    // left word.
    slot = rbc_handle(rbc_find_vertex(mgr, VAR, NODE_FROM_INT(varIndex), nullptr));
    mgr->varsMade += 1;
    if (varIndex > mgr->maxVarIndexMade) mgr->maxVarIndexMade = varIndex;
  }
  return slot;
}

int Rbc_GetVarIndex(RbcNode f) { return rbc_kind(f) == VAR ? rbc_var_index(f) : -1; }

// The kind tests ignore the edge sign, so this one holds for both constants: zero is the negated
// handle of one.
bool Rbc_is_top(RbcNode f) { return rbc_kind(f) == TRUEEXP; }
bool Rbc_is_var(RbcNode f) { return rbc_kind(f) == VAR; }
bool Rbc_is_and(RbcNode f) { return rbc_kind(f) == AND; }
bool Rbc_is_iff(RbcNode f) { return rbc_kind(f) == IFF; }
bool Rbc_is_ite(RbcNode f) { return rbc_kind(f) == CASE; }

// Scratch fields belong to the vertex, not the handle: f and its negation read and write the same
// data and counter.
void* Rbc_GetData(RbcNode f) { return rbc_rec(f)->data; }
void Rbc_SetData(RbcNode f, void* data) { rbc_rec(f)->data = data; }
int Rbc_GetCounter(RbcNode f) { return rbc_rec(f)->counter; }
void Rbc_SetCounter(RbcNode f, int counter) { rbc_rec(f)->counter = counter; }
int Rbc_GetId(RbcNode f) { return rbc_rec(f)->id; }
// The operand comes with its own edge sign; the sign of f is not applied to it.
RbcNode Rbc_GetOperand(RbcNode f, int i) { return rbc_operand(f, i); }
int Rbc_GetOperandCount(RbcNode f) { return rbc_operand_count(f); }
