// Timed traces: steps with time, iota and delta, their copy, concatenation,
// equality and completeness check.
#include "kavri/core/time/trace/TimedTrace.h"

#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Prints the position and ends the process with status 4. __LINE__ gives this helper's own line,
// so func is what identifies the caller. Being noreturn, it lets timed_trace_util_is_zero end its
// switch without a return value.
[[noreturn]] void invalid_code(const char* func)
{
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, func);
  exit(4);
}

// Installed by timed_trace_var_frame_init. The contents are released before the record itself,
// because the deinit still reads the record.
void timed_trace_var_frame_finalize(Object_ptr object, void*)
{
  timed_trace_var_frame_deinit((TraceVarFrame_ptr)object);
  MMfree(object);
}

// An unchecked cast: it holds for steps made by TimedTraceVarFrame_create, which allocates the
// larger record. A step of another kind of trace has no time, iota or delta behind it.
TimedTraceVarFrame_ptr frame(TraceIter step) { return (TimedTraceVarFrame_ptr)step; }

void timed_trace_finalize(Object_ptr object, void*)
{
  timed_trace_deinit(TIMED_TRACE(object));
  MMfree(object);
}

}  // namespace

void timed_trace_init(TimedTrace_ptr self, SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                      NodeList_ptr diverging, bool is_volatile, bool allow_bits)
{
  // The step factory is handed to the base so that the steps it makes have room for the timed
  // fields. Kind and hooks are assigned after the base initialisation, so these values are the
  // ones that stay.
  infinite_trace_init(self, st, desc, type, symbols, diverging, is_volatile, allow_bits, TimedTraceVarFrame_create);
  self->kind = TRACE_KIND_TIMED;
  self->finalize = timed_trace_finalize;
  self->equals = timed_trace_equals;
  self->is_complete = timed_trace_is_complete_vars;
}

void timed_trace_deinit(TimedTrace_ptr self) { infinite_trace_deinit(self); }

void timed_trace_init_initial_frame(TimedTrace_ptr self) { infinite_trace_init_initial_frame(self); }

// The infinite-trace copy, then the time, iota and delta of each step while
// both traces have steps.
void timed_trace_copy(const Trace_ptr from, Trace_ptr to, TraceIter until)
{
  // The base copy comes first because it makes the target's steps, which the loop below then
  // fills. When the target holds 3 steps of a source of 5, three steps get their values and the
  // walk ends.
  infinite_trace_copy(from, to, until, nullptr);
  for (TraceIter a = Trace_first_iter(from), b = Trace_first_iter(to); !TraceIter_is_end(a) && !TraceIter_is_end(b);
       a = TraceIter_get_next(a), b = TraceIter_get_next(b)) {
    frame(b)->time = frame(a)->time;
    frame(b)->iota = frame(a)->iota;
    frame(b)->delta = frame(a)->delta;
  }
}

void timed_trace_var_frame_init(TraceVarFrame_ptr f, Trace_ptr trace)
{
  infinite_trace_var_frame_init(f, trace);
  f->finalize = timed_trace_var_frame_finalize;
  auto t = (TimedTraceVarFrame_ptr)f;
  // Null is the unset mark that the completeness check, the concatenation and the XML loader test
  // for, so the fields are cleared here and do not depend on what the allocation holds.
  t->time = t->iota = t->delta = nullptr;
}

void timed_trace_var_frame_deinit(TraceVarFrame_ptr f) { infinite_trace_var_frame_deinit(f); }

TraceVarFrame_ptr TimedTraceVarFrame_create(Trace_ptr trace)
{
  auto f = (TimedTraceVarFrame_ptr)MMalloc(sizeof(TimedTraceVarFrame_TAG));
  timed_trace_var_frame_init(f, trace);
  return f;
}

TimedTrace_ptr TimedTrace_create(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                                 NodeList_ptr diverging, bool is_volatile, bool allow_bits)
{
  auto self = (TimedTrace_ptr)MMalloc(sizeof(TimedTrace_TAG));
  timed_trace_init(self, st, desc, type, symbols, diverging, is_volatile, allow_bits);
  return self;
}

void TimedTrace_destroy(TimedTrace_ptr self) { Trace_destroy(TRACE(self)); }

TimedTrace_ptr TimedTrace_copy(const TimedTrace_ptr self, TraceIter until, bool is_volatile)
{
  // The copy keeps the source's table, description, type, symbols, diverging list and bit setting;
  // volatility is the caller's choice.
  TimedTrace_ptr copy = TimedTrace_create(self->st, self->desc, (TraceType)self->type, self->symbols,
                                          self->diverging, is_volatile, self->allow_bits);
  timed_trace_copy(TRACE(self), TRACE(copy), until);
  return copy;
}

void TimedTraceVarFrame_set_time(TimedTraceVarFrame_ptr f, node_ptr v) { f->time = v; }
node_ptr TimedTraceVarFrame_get_time(const TimedTraceVarFrame_ptr f) { return f->time; }
void TimedTraceVarFrame_set_iota(TimedTraceVarFrame_ptr f, node_ptr v) { f->iota = v; }
node_ptr TimedTraceVarFrame_get_iota(const TimedTraceVarFrame_ptr f) { return f->iota; }
void TimedTraceVarFrame_set_delta(TimedTraceVarFrame_ptr f, node_ptr v) { f->delta = v; }
node_ptr TimedTraceVarFrame_get_delta(const TimedTraceVarFrame_ptr f) { return f->delta; }

void TimedTrace_set_time(TimedTrace_ptr, TraceIter step, node_ptr value) { frame(step)->time = value; }
void TimedTrace_set_iota(TimedTrace_ptr, TraceIter step, node_ptr value) { frame(step)->iota = value; }
void TimedTrace_set_delta(TimedTrace_ptr, TraceIter step, node_ptr value) { frame(step)->delta = value; }
node_ptr TimedTrace_get_time(const TimedTrace_ptr, TraceIter step) { return frame(step)->time; }
node_ptr TimedTrace_get_iota(const TimedTrace_ptr, TraceIter step) { return frame(step)->iota; }
node_ptr TimedTrace_get_delta(const TimedTrace_ptr, TraceIter step) { return frame(step)->delta; }

TimedTrace_ptr TimedTrace_concat(TimedTrace_ptr a, TimedTrace_ptr* b)
{
  TimedTraceVarFrame_ptr last = frame(Trace_last_iter(TRACE(a)));
  TimedTraceVarFrame_ptr first = frame(Trace_first_iter(TRACE(*b)));
  // The two traces overlap in one step, so both ends must agree. Nodes are compared by pointer,
  // which works for shared nodes. A null in the last step of a is tested for, and a null in the
  // first step of *b then differs from the non-null value. Any mismatch ends the process.
  if (last->time == nullptr || last->iota == nullptr || last->delta == nullptr || last->time != first->time ||
      last->iota != first->iota || last->delta != first->delta) {
    invalid_code(__func__);
  }
  // A TimedTrace_ptr* does not convert to an InfiniteTrace_ptr*, so a local takes the base call
  // and the caller's pointer is cleared separately.
  InfiniteTrace_ptr other = *b;
  InfiniteTrace_concat(a, &other);
  *b = nullptr;
  return a;
}

bool timed_trace_equals(const Trace_ptr a, const Trace_ptr b)
{
  if (!infinite_trace_equals(a, b)) return false;
  // The walk ends with the shorter trace and reports no difference in length itself; that is left
  // to the base comparison above. The values are compared by pointer, so the number 0 and the real
  // 0.0 count as different times.
  for (TraceIter x = Trace_first_iter(a), y = Trace_first_iter(b); !TraceIter_is_end(x) && !TraceIter_is_end(y);
       x = TraceIter_get_next(x), y = TraceIter_get_next(y)) {
    if (frame(x)->time != frame(y)->time || frame(x)->iota != frame(y)->iota || frame(x)->delta != frame(y)->delta) {
      return false;
    }
  }
  return true;
}

int timed_trace_time_domain(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, "env_time_domain_type")) return -1;
  // The pointer word is the code itself, not an address, so it goes through intptr_t and must not
  // be dereferenced.
  return (int)(intptr_t)TarvoEnv_get_value(env, "env_time_domain_type");
}

node_ptr timed_trace_util_zero(TarvoEnv_ptr env)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // Every domain but the continuous one gets the integer 0, the untimed and unset ones included.
  if (timed_trace_time_domain(env) != 3) return ExprMgr_number(exprs, 0);
  // The real constant 0.0 as the model reader makes it.
  node_ptr zero = nullptr;
  if (Parser_ReadSimpExprFromString(env, "0.0", &zero) != 0 || zero == nullptr) return nullptr;
  // The parser returns a wrapper whose car is the expression, possibly inside a CONTEXT node that
  // holds it in its cdr.
  node_ptr e = car(zero);
  if (node_get_type(e) == CONTEXT) e = cdr(e);
  // Shared, as every value a trace holds.
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), e);
}

namespace {

bool is_any_zero(TarvoEnv_ptr env, int domain, node_ptr z)
{
  // Wider than timed_trace_util_is_zero: the integer 0 counts in the continuous domain too. For
  // other nodes the domain must be 2 or 3, since the call on the right ends the process for the
  // rest.
  return z != nullptr && ((node_get_type(z) == NUMBER && node_get_int(z) == 0) || timed_trace_util_is_zero(env, domain, z));
}

}  // namespace

node_ptr timed_trace_util_normalize_time(TarvoEnv_ptr env, node_ptr time)
{
  const int domain = timed_trace_time_domain(env);
  // Other domains leave here, before is_any_zero could end the process on them.
  if (time == nullptr || (domain != 2 && domain != 3)) return time;
  if (is_any_zero(env, domain, time)) return timed_trace_util_zero(env);
  // In the continuous domain "time + 0" becomes "time + 0.0", while "time + 2" is returned as it
  // came. The zero is looked for on the right of the sum and not on the left.
  if (node_get_type(time) != PLUS || !is_any_zero(env, domain, cdr(time))) return time;
  return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), PLUS, car(time), timed_trace_util_zero(env));
}

bool timed_trace_util_is_zero(TarvoEnv_ptr env, int domain, node_ptr e)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  switch (domain) {
    // Compared by pointer, so e has to be the shared number node.
    case 2: return e == ExprMgr_number(exprs, 0);
    case 3: {
      if (e == nullptr) return false;
      if (node_get_type(e) == NUMBER_REAL) {
        const char* text = UStringMgr_get_string_text((string_ptr)car(e));
        // Compared as text, so the spelling must be 0.0 exactly, which is the one
        // timed_trace_util_zero builds.
        return strcmp(text, "0.0") == 0;
      }
      if (node_get_type(e) == NUMBER_FRAC) {
        const char* text = UStringMgr_get_string_text((string_ptr)car(e));
        // The numerator starts at index 2, after two leading characters. With numerator 0, as in
        // 0/5, index 3 is the slash; with 10/5 index 2 is already '1'.
        return strlen(text) > 3 && text[2] == '0' && text[3] == '/';
      }
      return false;
    }
    // Callers must rule out the untimed and the unset domain first, because asking for their zero
    // ends the process.
    case 1:
    case -1: invalid_code(__func__);
    default: printf("unknown time domain"); invalid_code(__func__);
  }
}

bool timed_trace_is_complete_vars(Trace_ptr self, NodeList_ptr vars, FILE* report)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  const int domain = timed_trace_time_domain(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  SymbTable_ptr st = Trace_get_symb_table(self);
  const bool loop = Trace_has_loopback(self);
  bool complete = true;
  // Inputs may be missing at the first step and at a step reached by a time elapse. With deltas 0
  // and 2 on steps 1 and 2, step 2 needs its inputs and step 3 does not.
  bool inputs_exempt = true;
  int n = 1;
  for (TraceIter step = Trace_first_iter(self); complete && !TraceIter_is_end(step);
       step = TraceIter_get_next(step), ++n) {
    TimedTraceVarFrame_ptr f = frame(step);
    const bool last = TraceIter_is_end(TraceIter_get_next(step));
    // Delta, time and iota of a step are each reported; the variables stop
    // at their first failure, and the steps after a failing one are not
    // looked at.
    if (f->delta == nullptr && (!last || loop)) {
      if (report != nullptr) fprintf(report, "Trace is missing a value for delta at step %d\n", n);
      complete = false;
    }
    if (f->time == nullptr) {
      if (report != nullptr) fprintf(report, "Trace is missing a value for time at step %d\n", n);
      complete = false;
    }
    if (f->iota == nullptr) {
      if (report != nullptr) fprintf(report, "Trace is missing a value for iota at step %d\n", n);
      complete = false;
    }
    NODE_LIST_FOREACH(vars, it)
    {
      node_ptr v = (node_ptr)NodeList_get_elem_at(vars, it);
      if (SymbTable_is_symbol_function(st, v)) continue;
      const bool input = SymbTable_is_symbol_input_var(st, v);
      if (Trace_symbol_in_language(self, v)) {
        if (!Trace_symbol_is_assigned(self, step, v) && !(input && inputs_exempt)) {
          if (report != nullptr) {
            fprintf(report, "Trace is missing a value for variable at step %d : ", n);
            print_node(printer, report, v);
            fputs("\n", err);
          }
          complete = false;
          break;
        }
      } else if (!(input && Trace_get_length(self) == 0)) {
        if (report != nullptr) {
          fputs("Variable does not belong to trace language : ", report);
          print_node(printer, report, v);
          fputs("\n", err);
        }
        complete = false;
        break;
      }
    }
    // Prepares the next round: the delta leaving this step decides whether the next step's inputs
    // may be missing.
    inputs_exempt = f->delta != nullptr && !timed_trace_util_is_zero(env, domain, f->delta);
  }
  return complete;
}
