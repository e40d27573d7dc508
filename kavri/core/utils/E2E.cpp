// Porting expressions, types and symbol tables between environments.
#include "kavri/core/utils/E2E.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Carries nodes from `src` to `dst`. `nodes` and `strings` are the destination's managers, so
// whatever the methods build belongs there; `src` is kept for port_type, which asks it for its
// generic enumerations and its normalizer. A Porter works in one direction: carrying something
// back takes a second one with the environments swapped, as E2E_port_trace does.
struct Porter {
  TarvoEnv_ptr src;
  TarvoEnv_ptr dst;
  NodeMgr_ptr nodes;
  UStringMgr_ptr strings;
  // Source node to its finished copy, keyed by address. A subexpression reached by several paths
  // is rebuilt once: in x + x with both children the same node, the second visit is a lookup.
  // Sharing one Porter across many symbols extends that saving to all of them.
  std::unordered_map<node_ptr, node_ptr> memo;

  Porter(TarvoEnv_ptr s, TarvoEnv_ptr d)
      : src(s), dst(d), nodes((NodeMgr_ptr)TarvoEnv_get_value(d, ENV_NODE_MGR)),
        strings((UStringMgr_ptr)TarvoEnv_get_value(d, ENV_STRING_MGR)) {}

  // Null passes through because an ATOM may have no text, like the nameless one port_type makes
  // for the generic enumerations.
  node_ptr string(node_ptr s) {
    if (s == nullptr) return nullptr;
    return NODE_PTR(UStringMgr_find_string(strings, UStringMgr_get_string_text((string_ptr)s)));
  }

  // A word constant travels as its based text (base 16, with its sign),
  // read back by the destination's word-number manager: any width.
  node_ptr word(node_ptr w, bool is_signed) {
    auto mgr = (WordNumberMgr_ptr)TarvoEnv_get_value(dst, ENV_WORD_NUMBER_MGR);
    const std::string text = WordNumber_to_based_string((WordNumber_ptr)w, 16, is_signed);
    return NODE_PTR(WordNumberMgr_parsed_string_to_word_number(mgr, text.c_str(), nullptr));
  }

  node_ptr port(node_ptr n) {
    // Neither value is a real node, so both must be caught before anything below reads a type, a
    // line or a child.
    if (n == nullptr || n == NODE_NO_VALUE) return n;
    auto found = memo.find(n);
    if (found != memo.end()) return found->second;
    // The copy is stamped with the original's line, so that an error it
    // carries names the same place rather than the line the parser last
    // read: stamped afresh, the division by zero of the contract file in
    // tests/e2e/zelk/div_zero_line, copied into the obligation's
    // environment, was reported at line 16 instead of line 8.
    struct LineScope {
      int saved = tarvo_yylineno;
      ~LineScope() { tarvo_yylineno = saved; }
    } line_scope;
    // A node without a positive line leaves the global alone, so its copy gets the line of the
    // nearest enclosing node that has one, or the caller's current line at the top.
    if (node_get_lineno(n) > 0) tarvo_yylineno = node_get_lineno(n);
    // The children are only fetched here, not ported: depending on the node type they may be a
    // string, a word number or plain data, and recursing into those would read them as nodes.
    node_ptr left = car(n);
    node_ptr right = cdr(n);
    node_ptr result;
    switch (node_get_type(n)) {
      // Names and exact numbers hold an interned text and nothing else.
      case ATOM:
      case NUMBER_FRAC:
      case NUMBER_REAL:
      case NUMBER_EXP:
        result = NodeMgr_find_node(nodes, node_get_type(n), string(left), nullptr);
        break;
      case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD:
        result = NodeMgr_find_node(nodes, node_get_type(n), word(left, node_get_type(n) == NUMBER_SIGNED_WORD), nullptr);
        break;
      // Leaves whose children are plain data, the same in every environment.
      case PLUS_INFINITY:
      case NUMBER:
      case TRUEEXP:
      case FALSEEXP:
      case TIME:
        result = NodeMgr_find_node(nodes, node_get_type(n), left, right);
        break;
      case BIT:
        // Only the left child is an expression. The right one is carried over as it stands, like
        // the children of the leaves above.
        result = NodeMgr_find_node(nodes, BIT, port(left), right);
        break;
      case FAILURE: {
        // FAILURE(COLON(message, kind), line). The message is an interned
        // string of the source's string manager, which goes with the source
        // environment: its text is interned in the destination's. Taken
        // as it stands, the failure read freed text once the source was
        // released (test E2E.FailureMessageOutlivesTheSource).
        node_ptr colon = left != nullptr ? NodeMgr_find_node(nodes, COLON, string(car(left)), cdr(left)) : nullptr;
        result = NodeMgr_find_node(nodes, FAILURE, colon, right);
        break;
      }
      default: {
        // Every type without a case of its own is taken to have two children that are nodes, null
        // or NODE_NO_VALUE. A node type that keeps anything else in a child needs its own case
        // above, or the recursion would read that data as a node.
        node_ptr r = port(right);
        node_ptr l = port(left);
        result = NodeMgr_find_node(nodes, node_get_type(n), l, r);
        break;
      }
    }
    memo.emplace(n, result);
    return result;
  }
};

// A signature over ported types: the signature keeps copies of them, so
// the ported ones go once it is made.
NFunction_ptr make_nfunction(std::vector<SymbType_ptr>& args, SymbType_ptr ret) {
  NFunction_ptr f = NFunction_create_uninterpreted((int)args.size(), args.data(), ret);
  // The vector came by reference and still holds the destroyed pointers afterwards, so a caller
  // must not touch `args` or `ret` again.
  for (SymbType_ptr a : args) SymbType_destroy(a);
  SymbType_destroy(ret);
  return f;
}

// Builds a new type on each call, recursing through element, argument and return types; nothing is
// memoized except the nodes that go through the Porter. An array 0..3 of 8-bit words gives a new
// word type of width 8 inside a new array type with bounds 0 and 3.
SymbType_ptr port_type(Porter& p, SymbType_ptr type) {
  switch (SymbType_get_tag(type)) {
    case SYMB_TYPE_ARRAY:
      return SymbType_create_array(port_type(p, SymbType_get_array_subtype(type)), SymbType_get_array_lower_bound(type),
                                   SymbType_get_array_upper_bound(type));
    case SYMB_TYPE_NFUNCTION: {
      // The return type first, then the argument types in order.
      NFunction_ptr f = SymbType_get_nfunction_type(type);
      SymbType_ptr ret = port_type(p, NFunction_get_return_type(f));
      NodeList_ptr src_args = NFunction_get_args(f);
      std::vector<SymbType_ptr> args;
      NODE_LIST_FOREACH(src_args, it) {
        // Arguments are positional in a signature, so the vector must keep the source order.
        args.push_back(port_type(p, (SymbType_ptr)NodeList_get_elem_at(src_args, it)));
      }
      return SymbType_create_nfunction(p.dst, make_nfunction(args, ret));
    }
    case SYMB_TYPE_ENUM: {
      // The environment's shared generic enumerations have no values of
      // their own: their counterpart holds one nameless atom.
      if (type == SymbTablePkg_pure_symbolic_enum_type(p.src) || type == SymbTablePkg_int_symbolic_enum_type(p.src) ||
          type == SymbTablePkg_pure_int_enum_type(p.src)) {
        // The generic types are recognized by address, before their values are read. The result is
        // a new type rather than the destination's own shared one, so porting it onward would take
        // the ordinary path below.
        return SymbType_create(p.dst, SYMB_TYPE_ENUM,
                               NodeMgr_find_node(p.nodes, CONS, NodeMgr_find_node(p.nodes, ATOM, nullptr, nullptr), nullptr));
      }
      // The normalizer is the source's because the value list is still made of source nodes here;
      // porting comes after it.
      auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(p.src, ENV_NODE_NORMALIZER);
      return SymbType_create(p.dst, SYMB_TYPE_ENUM,
                             p.port(MasterNormalizer_normalize_node(normalizer, SymbType_get_enum_type_values(type))));
    }
    // The bodies of the memory types hold their element type (an object,
    // not a node): CONS(address width, element type), CONS(element type, nil).
    case SYMB_TYPE_WORDARRAY:
      // A new private node, not a looked-up shared one, because it holds the address of a type
      // object made just now. The element type goes through port_type; Porter::port would read it
      // as a node.
      return SymbType_create(p.dst, SYMB_TYPE_WORDARRAY,
                             NodeMgr_new_node(p.nodes, CONS, p.port(car(type->body)),
                                              NODE_PTR(port_type(p, SymbType_get_wordarray_subtype(type)))));
    case SYMB_TYPE_INTARRAY:
      return SymbType_create(p.dst, SYMB_TYPE_INTARRAY,
                             NodeMgr_new_node(p.nodes, CONS, NODE_PTR(port_type(p, SymbType_get_intarray_subtype(type))),
                                              nullptr));
    case SYMB_TYPE_BOOLEAN:
    case SYMB_TYPE_INTEGER:
    case SYMB_TYPE_REAL:
    case SYMB_TYPE_CONTINUOUS:
      return SymbType_create(p.dst, SymbType_get_tag(type), nullptr);
    case SYMB_TYPE_SIGNED_WORD:
    case SYMB_TYPE_UNSIGNED_WORD:
      // The width is read as an integer and rebuilt as a number of the destination, so the
      // source's body node is not needed.
      return SymbType_create(p.dst, SymbType_get_tag(type),
                             ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(p.dst, ENV_EXPR_MANAGER),
                                            SymbType_get_word_width(type)));
    default:
      // No-type, statement, clock, the set types and the error type are
      // never the type of a declaration.
      UTILS_UNREACHABLE();
  }
}

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }

// `name` is already a destination node. A constant that the table has, or that the layer cannot
// take, is passed over silently.
void declare_constant(SymbLayer_ptr layer, SymbTable_ptr dst_st, node_ptr name) {
  if (!SymbTable_is_symbol_declared(dst_st, name) && SymbLayer_can_declare_constant(layer, name))
    SymbLayer_declare_constant(layer, name);
}

// Two nodes stand for the symbol: `sym` for questions to the source table, `name` for anything
// done to the destination. They belong to different node managers and must not be swapped. The
// first kind test that holds decides the declaration.
void declare_symbol(Porter& p, SymbTable_ptr src_st, SymbTable_ptr dst_st, SymbLayer_ptr layer, node_ptr sym) {
  node_ptr name = p.port(sym);
  // Leaving here, before the mark below, keeps an existing symbol wholly untouched, even if the
  // source has it with another kind or type.
  if (SymbTable_is_symbol_declared(dst_st, name)) return;
  if (SymbTable_is_symbol_var(src_st, sym) && SymbTable_is_var_non_continuous(src_st, sym)) {
    SymbTable_mark_var_as_non_continuous(dst_st, name);
  }
  if (SymbTable_is_symbol_define(src_st, sym)) {
    // Porting context and body builds nodes and looks up no symbol, so the names in a body need
    // not have been ported or declared earlier. A null context stays null.
    SymbLayer_declare_define(layer, name, p.port(SymbTable_get_define_context(src_st, sym)),
                             p.port(SymbTable_get_define_body(src_st, sym)));
  } else if (SymbTable_is_symbol_constant(src_st, sym)) {
    declare_constant(layer, dst_st, name);
  } else if (SymbTable_is_symbol_frozen_var(src_st, sym)) {
    // The type from port_type is passed on to the layer and not destroyed here, here as in the
    // other declarations that take one.
    SymbLayer_declare_frozen_var(layer, name, port_type(p, SymbTable_get_var_type(src_st, sym)));
  } else if (SymbTable_is_symbol_state_var(src_st, sym)) {
    SymbLayer_declare_state_var(layer, name, port_type(p, SymbTable_get_var_type(src_st, sym)));
  } else if (SymbTable_is_symbol_input_var(src_st, sym)) {
    SymbLayer_declare_input_var(layer, name, port_type(p, SymbTable_get_var_type(src_st, sym)));
  } else if (SymbTable_is_symbol_function(src_st, sym)) {
    SymbLayer_declare_function(layer, name, p.port(SymbTable_get_function_context(src_st, sym)),
                               port_type(p, SymbTable_get_function_type(src_st, sym)));
  } else if (SymbTable_is_symbol_parameter(src_st, sym)) {
    SymbLayer_declare_parameter(layer, name, p.port(SymbTable_get_actual_parameter_context(src_st, sym)),
                                p.port(SymbTable_get_actual_parameter(src_st, sym)));
  } else if (SymbTable_is_symbol_array_define(src_st, sym)) {
    SymbLayer_declare_array_define(layer, name, p.port(SymbTable_get_array_define_context(src_st, sym)),
                                   p.port(SymbTable_get_array_define_body(src_st, sym)));
  } else if (SymbTable_is_symbol_variable_array(src_st, sym)) {
    SymbLayer_declare_variable_array(layer, name, port_type(p, SymbTable_get_variable_array_type(src_st, sym)));
  } else {
    UTILS_UNREACHABLE();
  }
}

}  // namespace

// Null returns before the Porter is built, so no manager is looked up for it.
node_ptr E2E_port_node(TarvoEnv_ptr src, TarvoEnv_ptr dst, node_ptr expr) {
  if (expr == nullptr) return nullptr;
  Porter p(src, dst);
  return p.port(expr);
}

// One Porter serves all members, so what they share is ported once. Members that become the same
// destination node count once in the result.
Set_t E2E_port_node_set(TarvoEnv_ptr src, TarvoEnv_ptr dst, Set_t set) {
  Porter p(src, dst);
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it))
    out = Set_AddMember(out, (Set_Element_t)p.port((node_ptr)Set_GetMember(set, it)));
  return out;
}

SymbType_ptr E2E_port_type(TarvoEnv_ptr src, TarvoEnv_ptr dst, SymbType_ptr type) {
  Porter p(src, dst);
  return port_type(p, type);
}

// The memo starts empty at each call, so for many symbols the table and layer functions below
// repeat less work.
void E2E_declare_from_symbol(SymbTable_ptr src_st, SymbTable_ptr dst_st, SymbLayer_ptr layer, node_ptr symbol) {
  Porter p(env_of(src_st), env_of(dst_st));
  declare_symbol(p, src_st, dst_st, layer, symbol);
}

SymbLayer_ptr E2E_copy_layer(SymbTable_ptr src_st, SymbLayer_ptr src_layer, SymbTable_ptr dst_st) {
  const char* name = SymbLayer_get_name(src_layer);
  // A layer that already has this name is returned as found; its policy and class are not compared
  // with the source's.
  SymbLayer_ptr layer = SymbTable_get_layer(dst_st, name);
  if (layer != nullptr) return layer;
  layer = SymbTable_create_layer(dst_st, name, SymbLayer_get_insert_policy(src_layer));
  const char* class_name = SymbTable_get_class_of_layer(src_st, name);
  if (class_name != nullptr) SymbTable_layer_add_to_class(dst_st, name, class_name);
  return layer;
}

Set_t E2E_copy_table(SymbTable_ptr src_st, SymbTable_ptr dst_st, Set_t skip_layers, Set_t skip_symbols) {
  Porter p(env_of(src_st), env_of(dst_st));
  // The source's string manager, because set members are compared by address: the names in
  // `skip_layers` must be strings interned in the source environment.
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env_of(src_st), ENV_STRING_MGR);
  // The pi layer is never copied: it joins the skipped names for the walk.
  auto pi = (Set_Element_t)UStringMgr_find_string(strings, "____PI___LAYER___");
  skip_layers = Set_AddMember(skip_layers, pi);
  NodeList_ptr layers = SymbTable_get_layers(src_st);
  NODE_LIST_FOREACH(layers, it) {
    auto src_layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
    const char* name = SymbLayer_get_name(src_layer);
    if (Set_IsMember(skip_layers, (Set_Element_t)UStringMgr_find_string(strings, name))) continue;
    // Made before the symbols are looked at, so a layer that is empty or wholly skipped still
    // appears in the destination.
    SymbLayer_ptr layer = E2E_copy_layer(src_st, src_layer, dst_st);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(src_layer, &iter, STT_ALL); !SymbLayer_iter_is_end(src_layer, &iter);
         SymbLayer_iter_next(src_layer, &iter)) {
      node_ptr sym = SymbLayer_iter_get_symbol(src_layer, &iter);
      // `skip_symbols` holds source nodes, so the test is on `sym` before it is ported.
      if (skip_symbols != nullptr && Set_IsMember(skip_symbols, (Set_Element_t)sym)) continue;
      declare_symbol(p, src_st, dst_st, layer, sym);
    }
  }
  skip_layers = Set_RemoveMember(skip_layers, pi);
  return skip_layers;
}

NFunction_ptr E2E_port_nfunction(TarvoEnv_ptr src, TarvoEnv_ptr dst, NFunction_ptr f) {
  Porter p(src, dst);
  std::vector<SymbType_ptr> args;
  NodeList_ptr src_args = NFunction_get_args(f);
  NODE_LIST_FOREACH(src_args, it) args.push_back(port_type(p, (SymbType_ptr)NodeList_get_elem_at(src_args, it)));
  // make_nfunction destroys the ported types, leaving the caller just the signature.
  return make_nfunction(args, port_type(p, NFunction_get_return_type(f)));
}

bdd_handle E2E_port_bdd(TarvoEnv_ptr src, TarvoEnv_ptr dst, bdd_handle bdd) {
  auto from = (BddEnc_ptr)TarvoEnv_get_value(src, ENV_BDD_ENCODER);
  auto to = (BddEnc_ptr)TarvoEnv_get_value(dst, ENV_BDD_ENCODER);
  // The transfer goes through names, not BDD structure, since the two encodings may place the same
  // variable at different indices. The variables in the expression must therefore be known to the
  // destination's encoding.
  return BddEnc_expr_to_bdd(to, E2E_port_node(src, dst, BddEnc_bdd_to_expr(from, bdd)), nullptr);
}

namespace {

// `excluded` holds source nodes, and null excludes nothing. The Porter comes from the caller, so
// its memo spans several layers when a whole class is copied.
void declare_layer(Porter& p, SymbTable_ptr src_st, SymbLayer_ptr src_layer, SymbTable_ptr dst_st,
                   SymbLayer_ptr layer, Set_t excluded) {
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(src_layer, &iter, STT_ALL); !SymbLayer_iter_is_end(src_layer, &iter);
       SymbLayer_iter_next(src_layer, &iter)) {
    node_ptr sym = SymbLayer_iter_get_symbol(src_layer, &iter);
    if (excluded != nullptr && Set_IsMember(excluded, (Set_Element_t)sym)) continue;
    declare_symbol(p, src_st, dst_st, layer, sym);
  }
}

}  // namespace

void E2E_declare_from_table(SymbTable_ptr src_st, SymbTable_ptr dst_st, SymbLayer_ptr layer) {
  Porter p(env_of(src_st), env_of(dst_st));
  SymbTableIter iter;
  // The walk is over symbols and looks at no layer name, so unlike E2E_copy_table it leaves out no
  // layer, and all the symbols land in one.
  for (SymbTable_gen_iter(src_st, &iter, STT_ALL); !SymbTable_iter_is_end(src_st, &iter);
       SymbTable_iter_next(src_st, &iter)) {
    declare_symbol(p, src_st, dst_st, layer, SymbTable_iter_get_symbol(src_st, &iter));
  }
}

void E2E_declare_from_layer(SymbTable_ptr src_st, SymbLayer_ptr src_layer, SymbTable_ptr dst_st,
                            SymbLayer_ptr layer) {
  Porter p(env_of(src_st), env_of(dst_st));
  declare_layer(p, src_st, src_layer, dst_st, layer, nullptr);
}

void E2E_declare_from_layer_filtering(SymbTable_ptr src_st, SymbLayer_ptr src_layer, SymbTable_ptr dst_st,
                                      SymbLayer_ptr layer, Set_t excluded) {
  Porter p(env_of(src_st), env_of(dst_st));
  declare_layer(p, src_st, src_layer, dst_st, layer, excluded);
}

void E2E_declare_from_layer_class(SymbTable_ptr src_st, const char* class_name, SymbTable_ptr dst_st,
                                  SymbLayer_ptr layer) {
  Porter p(env_of(src_st), env_of(dst_st));
  array_t* names = SymbTable_get_class_layer_names(src_st, class_name);
  // A null array of names means no rounds at all, and a name for which the table has no layer is
  // passed over.
  for (int i = 0; names != nullptr && i < array_count(names); ++i) {
    SymbLayer_ptr src_layer = SymbTable_get_layer(src_st, array_fetch(const char*, names, i));
    if (src_layer != nullptr) declare_layer(p, src_st, src_layer, dst_st, layer, nullptr);
  }
}

Trace_ptr E2E_port_trace(TarvoEnv_ptr src, TarvoEnv_ptr dst, SymbTable_ptr dst_st, Trace_ptr trace) {
  Porter to(src, dst);
  // The symbols come from the destination, but the source trace knows only source nodes, so each
  // one is carried back to ask for its value.
  Porter back(dst, src);
  NodeList_ptr symbols = NodeList_create();
  SymbTableIter iter;
  // Defines and functions are listed so that the copy is created over them too, though the step
  // loop stores no value for either.
  const auto mask = (SymbKindMask)(STT_STATE_VAR | STT_INPUT_VAR | STT_FROZEN_VAR | STT_DEFINE | STT_FUNCTION);
  for (SymbTable_gen_iter(dst_st, &iter, mask); !SymbTable_iter_is_end(dst_st, &iter);
       SymbTable_iter_next(dst_st, &iter)) {
    NodeList_append(symbols, SymbTable_iter_get_symbol(dst_st, &iter));
  }
  Trace_ptr copy = Trace_create(dst_st, Trace_get_desc(trace), Trace_get_type(trace), symbols, false);
  Trace_Eval_evaluate_defines(trace);
  TraceIter mine = Trace_first_iter(copy);
  for (TraceIter step = Trace_first_iter(trace); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
    // A step is appended only when the source has one more to fill. With three source steps, the
    // first fills the step the copy starts with and the next two append one each; appending after
    // each round would leave an empty step at the end.
    if (TraceIter_is_end(mine)) mine = Trace_append_step(copy);
    NODE_LIST_FOREACH(symbols, it) {
      auto s = (node_ptr)NodeList_get_elem_at(symbols, it);
      if (SymbTable_is_symbol_function(dst_st, s) || SymbTable_is_symbol_define(dst_st, s)) continue;
      node_ptr theirs = back.port(s);
      // The destination may declare variables the source trace does not cover; they are dropped
      // before their value is asked for and stay unassigned in the copy.
      if (!Trace_symbol_in_language(trace, theirs)) continue;
      node_ptr value = Trace_step_get_value(trace, step, theirs);
      if (value != nullptr) Trace_step_put_value(copy, mine, s, to.port(value));
    }
    mine = TraceIter_get_next(mine);
  }
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(trace);
  NODE_LIST_FOREACH(rigid, it) {
    auto pair = (node_ptr)NodeList_get_elem_at(rigid, it);
    node_ptr application = to.port(car(pair));
    // Each pair is (application, value), and the head of the application is the function's name.
    // It is tested after porting because the destination table knows only its own nodes.
    if (SymbTable_is_symbol_function(dst_st, car(application))) {
      Trace_rigidfunctions_put_value(copy, application, to.port(cdr(pair)));
    }
  }
  NodeList_destroy(rigid);
  NodeList_destroy(symbols);
  return copy;
}
